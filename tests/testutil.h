// Helpers shared by the tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "board/position.h"

// The shared data folder beside the checkout; tests that need it skip without it.
inline std::string sharedDir() { return VEXA_SHARED_DIR; }

#define REQUIRE_SHARED(rel)                                                                 \
    do {                                                                                    \
        if (!std::filesystem::exists(sharedDir() + "/" + (rel)))                            \
            GTEST_SKIP() << "needs " << sharedDir() << "/" << (rel) << ", which is absent"; \
    } while (0)

// What a text-mode stream writes for "\n": the end of each line a program writes to its
// console, and of each line of the tuner's parameter file.
#ifdef _WIN32
inline constexpr const char* TEXT_LINE_END = "\r\n";
#else
inline constexpr const char* TEXT_LINE_END = "\n";
#endif

// Windows paths hold a ':' after the drive letter, so there only ';' separates directories.
#ifdef _WIN32
inline constexpr bool COLON_SEPARATES_DIRECTORIES = false;
#else
inline constexpr bool COLON_SEPARATES_DIRECTORIES = true;
#endif

// The variable that names the system's temporary folder (std::filesystem::temp_directory_path),
// and setting or, with no value, removing a variable of this process and the programs it starts.
#ifdef _WIN32
inline constexpr const char* TEMP_FOLDER_VARIABLE = "TMP";
inline void setEnvironment(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }
#else
inline constexpr const char* TEMP_FOLDER_VARIABLE = "TMPDIR";
inline void setEnvironment(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}
#endif

// A program built beside the tests, with the system's suffix for programs. Made absolute, since
// on Windows a path from the root still depends on the drive of the current folder.
inline std::string programPath(const std::string& name) {
    return std::filesystem::absolute(std::string(VEXA_BINARY_DIR) + "/" + name + VEXA_EXE_SUFFIX).string();
}

// A new, empty directory under the system's temporary folder.
inline std::filesystem::path makeTempDirectory(const std::string& prefix) {
    static std::mt19937_64 draw{std::random_device{}()};
    for (;;) {
        auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(draw() % 1000000000));
        std::error_code failed;
        if (std::filesystem::create_directory(dir, failed)) return dir;
        if (failed) return {};
    }
}

// `target` at `link` in a test's folder: a symbolic link where the system makes one (Wine and
// an unprivileged Windows do not), else a writable copy. Not a hard link: Windows refuses to
// delete one to a read-only file, and making it writable would change the shared file.
inline void linkFile(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code failed;
    std::filesystem::create_symlink(target, link, failed);
    if (!failed) return;
    std::filesystem::copy_file(target, link);
    std::filesystem::permissions(link, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// The same for a folder of files: a link to it, else a folder of links to its files.
inline void linkDirectory(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code failed;
    std::filesystem::create_directory_symlink(target, link, failed);
    if (!failed) return;
    std::filesystem::create_directory(link);
    for (const auto& entry : std::filesystem::directory_iterator(target))
        linkFile(entry.path(), link / entry.path().filename());
}

// Positions carry an 11 MiB pawn cache, so tests keep them on the heap.
inline std::unique_ptr<Position> newPosition(const std::string& fen = START_FEN, bool chess960 = false) {
    auto pos = std::make_unique<Position>();
    for (auto& e : pos->pawnTable.entries) e.key = 0;
    if (!setFromFen(*pos, fen, chess960)) return nullptr;
    return pos;
}
