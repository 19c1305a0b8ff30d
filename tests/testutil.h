// Helpers shared by the tests.
#pragma once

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

// A program built beside the tests, with the system's suffix for programs.
inline std::string programPath(const std::string& name) { return std::string(VEXA_BINARY_DIR) + "/" + name + VEXA_EXE_SUFFIX; }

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

// Positions carry an 11 MiB pawn cache, so tests keep them on the heap.
inline std::unique_ptr<Position> newPosition(const std::string& fen = START_FEN) {
    auto pos = std::make_unique<Position>();
    for (auto& e : pos->pawnTable.entries) e.key = 0;
    if (!setFromFen(*pos, fen)) return nullptr;
    return pos;
}
