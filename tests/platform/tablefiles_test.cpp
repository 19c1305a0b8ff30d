// The checks a table file passes before the prober sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/tablefiles.h"
#include "search/damagedtables.h"

namespace {

namespace fs = std::filesystem;

TableKind kindOf(const fs::path& file) { return file.extension() == ".rtbw" ? TABLE_WDL : TABLE_DTZ; }

using TableFileCheck = ScratchTables;

// A check that refuses a sound table would hide it from the prober.
TEST_F(TableFileCheck, EverySharedTablePasses) {
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(sharedTables())) {
        const fs::path& file = entry.path();
        if (file.extension() != ".rtbw" && file.extension() != ".rtbz") continue;
        EXPECT_EQ(TableFileFault(file.string(), file.stem().string(), kindOf(file)), "") << file;
        checked++;
    }
    EXPECT_GT(checked, 0);
}

// Tables of each layout (without pawns, pawns on one side, on both, one side to move only,
// one value for a whole side), each damaged in every way.
TEST_F(TableFileCheck, DamagedCopiesFail) {
    const char* tables[] = {"KRvK.rtbw",  "KQvKR.rtbw", "KPvK.rtbw",   "KPvKP.rtbw", "KRPvKR.rtbw", "KNNvK.rtbw",
                            "KRvKR.rtbw", "KRvK.rtbz",  "KQvKR.rtbz",  "KPvKP.rtbz", "KBNvK.rtbz",  "KRPvKR.rtbz",
                            "KRvKR.rtbz"};
    struct Case {
        const char* name;
        Damage apply;
    };
    const Case damages[] = {
        {"garbage past the magic", garbagePastMagic},
        {"garbage in the header", garbageInHeader},
        {"truncated to half", truncatedToHalf},
        {"truncated by 64 bytes", truncatedByOneStep},
        {"longer by 64 bytes", longerByOneStep},
        {"wrong magic", wrongMagic},
        {"empty", [](Bytes) { return Bytes(); }},
    };
    for (const char* table : tables) {
        const fs::path file = dir / table;
        const std::string name = file.stem().string();
        const Bytes sound = readBytes(sharedTables() / table);
        // The copy itself passes, so what fails below is the damage.
        writeBytes(file, sound);
        EXPECT_EQ(TableFileFault(file.string(), name, kindOf(file)), "") << table;
        for (const Case& d : damages) {
            writeBytes(file, d.apply(sound));
            EXPECT_NE(TableFileFault(file.string(), name, kindOf(file)), "") << table << ", " << d.name;
        }
    }
    EXPECT_NE(TableFileFault((dir / "KQvK.rtbw").string(), "KQvK", TABLE_WDL), "") << "a missing file";
}

// Header and size intact, garbage only where the index and the block lengths lie (between the
// end of the header, symbols included, and the first data block of these files).
TEST_F(TableFileCheck, GarbageInTheIndexFails) {
    struct Case {
        const char* table;
        size_t from, to;
    };
    const Case cases[] = {
        {"KRPvKR.rtbw", 200000, 400000}, {"KRPvKR.rtbw", 98700, 98760}, {"KRPvKR.rtbw", 640000, 640100},
        {"KBBvKN.rtbw", 30000, 190000},  {"KRPvKR.rtbz", 60000, 130000}, {"KNNvKP.rtbz", 60000, 130000},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.table;
        Bytes bytes = readBytes(sharedTables() / c.table);
        ASSERT_GT(bytes.size(), c.to) << c.table;
        std::mt19937 random(static_cast<uint32_t>(c.from));
        for (size_t i = c.from; i < c.to; i++) bytes[i] = static_cast<char>(random());
        writeBytes(file, bytes);
        EXPECT_NE(TableFileFault(file.string(), file.stem().string(), kindOf(file)), "")
            << c.table << " " << c.from << ".." << c.to;
    }
}

// KRvK.rtbw keeps the ten symbols of its second table in bytes 36..65, three bytes each: a
// pair that names a symbol the table lacks, or a symbol made of itself, sends the prober's
// expansion out of bounds or into a loop.
TEST_F(TableFileCheck, BrokenSymbolTreeFails) {
    struct Case {
        const char* what;
        size_t at;
        uint8_t bytes[3];
    };
    const Case cases[] = {
        {"a symbol beyond the ten", 36, {0xFE, 0x5F, 0x00}},
        {"the last symbol made of itself", 63, {0x09, 0x90, 0x00}},
    };
    const Bytes sound = readBytes(sharedTables() / "KRvK.rtbw");
    const fs::path file = dir / "KRvK.rtbw";
    for (const Case& c : cases) {
        Bytes bytes = sound;
        for (int i = 0; i < 3; i++) bytes[c.at + i] = static_cast<char>(c.bytes[i]);
        writeBytes(file, bytes);
        EXPECT_NE(TableFileFault(file.string(), "KRvK", TABLE_WDL), "") << c.what;
    }
}

// A sound table under the name of other material, or of the other kind.
TEST_F(TableFileCheck, HeaderMustFitTheName) {
    struct Case {
        const char* source;
        const char* name;
        TableKind kind;
    };
    const Case cases[] = {
        {"KRvK.rtbw", "KQvK", TABLE_WDL},     {"KQvKR.rtbw", "KRvKQ", TABLE_WDL}, {"KQvKR.rtbw", "KRvKN", TABLE_WDL},
        {"KPvK.rtbw", "KNvK", TABLE_WDL},     {"KNvK.rtbw", "KPvK", TABLE_WDL},   {"KPvKP.rtbw", "KPPvK", TABLE_WDL},
        {"KRvKR.rtbw", "KRvKB", TABLE_WDL},   {"KRvKN.rtbz", "KRvKB", TABLE_DTZ}, {"KRPvKR.rtbz", "KRPvKB", TABLE_DTZ},
        {"KRvK.rtbw", "KRvK", TABLE_DTZ},     {"KRvK.rtbz", "KRvK", TABLE_WDL},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / (std::string(c.name) + (c.kind == TABLE_WDL ? ".rtbw" : ".rtbz"));
        writeBytes(file, readBytes(sharedTables() / c.source));
        EXPECT_NE(TableFileFault(file.string(), c.name, c.kind), "") << c.source << " as " << file.filename();
    }
}

// The view holds the files under their own names, and every call makes a directory of its own.
TEST_F(TableFileCheck, ViewHoldsExactlyTheFiles) {
    const std::vector<TableFile> files = {{"KRvK.rtbw", (sharedTables() / "KRvK.rtbw").string()},
                                          {"KQvK.rtbz", (sharedTables() / "KQvK.rtbz").string()}};
    for (const TableFile& f : files) linkFile(f.path, dir / f.fileName);
    std::vector<TableFile> inScratch;
    for (const TableFile& f : files) inScratch.push_back({f.fileName, (dir / f.fileName).string()});

    const std::string view = TableView(inScratch);
    ASSERT_NE(view, "");
    // Compared as text: the library cannot tell that two names are one folder on Windows.
    EXPECT_EQ(fs::path(view).parent_path().lexically_normal(), (fs::temp_directory_path() / "").parent_path().lexically_normal())
        << view;
    std::vector<std::string> held;
    for (const auto& entry : fs::directory_iterator(view)) held.push_back(entry.path().filename().string());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"KQvK.rtbz", "KRvK.rtbw"}));
    for (const TableFile& f : files) EXPECT_EQ(readBytes(fs::path(view) / f.fileName), readBytes(f.path));
    const std::string again = TableView(inScratch);
    EXPECT_NE(again, view);
    EXPECT_TRUE(fs::exists(fs::path(view) / files[0].fileName));
    RemoveTableView(view);
    EXPECT_FALSE(fs::exists(view));
    // The links go, the tables they name stay.
    EXPECT_EQ(readBytes(fs::path(again) / files[0].fileName), readBytes(files[0].path));
    RemoveTableView(again);
}

}  // namespace
