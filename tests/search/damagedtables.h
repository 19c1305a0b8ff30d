// Damaged copies of the shared Syzygy tables, made in a scratch folder for one test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "testutil.h"

using Bytes = std::vector<char>;

inline std::filesystem::path sharedTables() { return std::filesystem::path(sharedDir()) / "syzygy"; }

inline Bytes readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The kinds of damage, each applied to the bytes of a sound table.
using Damage = Bytes (*)(Bytes);
inline Bytes garbagePastMagic(Bytes b) {
    std::mt19937 random(static_cast<uint32_t>(b.size()));
    for (size_t i = 4; i < b.size(); i++) b[i] = static_cast<char>(random());
    return b;
}
inline Bytes garbageInHeader(Bytes b) {
    std::mt19937 random(static_cast<uint32_t>(b.size()) + 1);
    for (size_t i = 4; i < b.size() && i < 48; i++) b[i] = static_cast<char>(random());
    return b;
}
inline Bytes truncatedToHalf(Bytes b) {
    b.resize(b.size() / 2);
    return b;
}
// Shorter by one 64-byte step, so the size alone still looks like a table's.
inline Bytes truncatedByOneStep(Bytes b) {
    b.resize(b.size() - 64);
    return b;
}
inline Bytes longerByOneStep(Bytes b) {
    b.insert(b.end() - 16, 64, '\0');
    return b;
}
// The magic number of the other kind of table.
inline Bytes wrongMagic(Bytes b) {
    const bool wdl = static_cast<uint8_t>(b[0]) == 0x71;
    const uint8_t other[4] = {0xD7, 0x66, 0x0C, 0xA5}, wdlMagic[4] = {0x71, 0xE8, 0x23, 0x5D};
    for (int i = 0; i < 4; i++) b[i] = static_cast<char>(wdl ? other[i] : wdlMagic[i]);
    return b;
}

// A scratch folder named after the running test, removed afterwards. The system's temporary
// folder points into it meanwhile, so the views the prober is given go with it; the prober is
// left without tables.
class ScratchTables : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(sharedTables() / "probes.txt"))
            GTEST_SKIP() << "needs " << sharedTables().string() << ", which is absent";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = makeTempDirectory(std::string("vexa-damaged-") + info->name() + "-");
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directories(dir / "tmp");
        const char* tmpdir = std::getenv(TEMP_FOLDER_VARIABLE);
        hadTmpdir = tmpdir != nullptr;
        if (hadTmpdir) savedTmpdir = tmpdir;
        setEnvironment(TEMP_FOLDER_VARIABLE, (dir / "tmp").string().c_str());
    }
    void TearDown() override {
        if (dir.empty()) return;
        unloadTables();
        if (hadTmpdir) setEnvironment(TEMP_FOLDER_VARIABLE, savedTmpdir.c_str());
        else setEnvironment(TEMP_FOLDER_VARIABLE, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    virtual void unloadTables() {}

    // Every shared table file in the folder, linked.
    void linkSharedTables() {
        for (const auto& entry : std::filesystem::directory_iterator(sharedTables())) {
            std::string ext = entry.path().extension().string();
            if (ext == ".rtbw" || ext == ".rtbz")
                linkFile(entry.path(), dir / entry.path().filename());
        }
    }
    // The shared `file`, damaged, in place of its link.
    void damageCopy(const std::string& file, Damage damage) {
        Bytes bytes = damage(readBytes(sharedTables() / file));
        std::filesystem::remove(dir / file);
        writeBytes(dir / file, bytes);
    }

    std::filesystem::path dir;
    bool hadTmpdir = false;
    std::string savedTmpdir;
};
