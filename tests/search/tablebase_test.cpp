#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/engine.h"
#include "search/tablebase.h"
#include "search/tt.h"
#include "damagedtables.h"
#include "testutil.h"

namespace {

std::string syzygyDir() { return sharedDir() + "/syzygy"; }

// Loads `paths` and hands back what was printed to standard output meanwhile. GoogleTest allows
// one capture per stream at a time, so a caller must not be capturing standard output itself; a
// capture of standard error may be open around it.
std::string initCapturingOutput(const std::string& paths) {
    testing::internal::CaptureStdout();
    InitTablebases(paths);
    return testing::internal::GetCapturedStdout();
}

// The shared 3-5 piece set; tests that unload tables load it again when they need it.
void loadShared() {
    // The largest piece count stands for the whole set: at 5 nothing is reloaded. A test that
    // loads some other set reaching five pieces therefore has to unload it before the shared one
    // is wanted.
    if (TbLargest() != 5) initCapturingOutput(syzygyDir());
    // A fatal assertion in a helper returns from the helper alone, so the calling test goes on
    // after a failure here.
    ASSERT_EQ(TbLargest(), 5);
}

// Results run from -2 to 2 for the side to move. An unknown word fails the test and gives 99,
// which no probe result in that range can equal.
int wdlFromWord(const std::string& word) {
    if (word == "win") return 2;
    if (word == "cursed-win") return 1;
    if (word == "draw") return 0;
    if (word == "blessed-loss") return -1;
    if (word == "loss") return -2;
    ADD_FAILURE() << "unknown result word " << word;
    return 99;
}

struct ProbeCase {
    std::string fen;
    int wdl;  // with the FEN's fifty-move counter counted
    // tableValue compares this directly with 100 and takes the sign of the result from `wdl`.
    int dtz;
    std::string move;  // "-" when there is no legal move
};

// A line holds four fields parted by tabs: FEN, result word, DTZ and move. A line with another
// number of fields is reported and passed over, so the remaining cases still run. A file that
// cannot be opened gives an empty list without a failure here, which is why a caller checks the
// count.
std::vector<ProbeCase> readProbes() {
    std::vector<ProbeCase> cases;
    std::ifstream in(sharedDir() + "/syzygy/probes.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) fields.push_back(field);
        if (fields.size() != 4) {
            ADD_FAILURE() << "bad line: " << line;
            continue;
        }
        cases.push_back({fields[0], wdlFromWord(fields[1]), std::stoi(fields[2]), fields[3]});
    }
    return cases;
}

// What the WDL tables hold for the position as if its fifty-move counter were 0: a result
// with DTZ d stays a full win or loss when d <= 100.
int tableValue(const ProbeCase& c, int fifty) {
    // With the counter at 0 the listed result is already the table's, and a draw is a draw at any
    // counter.
    if (fifty == 0 || c.wdl == 0) return c.wdl;
    // For example, a listed cursed win (1) with DTZ 30 and the counter at 90 is 2 in the table,
    // since 30 <= 100; with DTZ 110 it stays 1. Losses mirror this through the sign below.
    int magnitude = c.dtz <= 100 ? 2 : 1;
    return c.wdl > 0 ? magnitude : -magnitude;
}

// The result for the side to move after `m`, fifty-move counter counted.
bool resultAfter(Position& pos, Move m, int& wdl) {
    // An illegal move returns before unmakeMove, so this relies on makeMove leaving the position
    // as it was when it refuses. The root probe is used because it counts the fifty-move counter,
    // which the WDL probe does not.
    if (!makeMove(pos, m)) return false;
    Move reply;
    bool ok = ProbeRoot(pos, reply, wdl);
    unmakeMove(pos);
    return ok;
}

// Every suite leaves no tables loaded, so other searches in this program run without them.
class TablebaseInit : public ::testing::Test {
protected:
    // The alias below gives two suites this one fixture, and the teardown runs at the end of
    // either. The value `<empty>` prints nothing, so no capture is needed.
    static void TearDownTestSuite() { InitTablebases("<empty>"); }
};
using TablebaseProbe = TablebaseInit;

TEST_F(TablebaseInit, FoundLineAndLargestCount) {
    REQUIRE_SHARED("syzygy/probes.txt");
    const std::string dir = syzygyDir();
    const std::string MISSING = "info string Tablebase directory ";
    const std::string GONE = " is not loaded: it does not exist\n";
    struct Case {
        std::string value;
        std::string output;
        int largest;
    };
    // Lines about folders come before the count. A path that finds nothing still prints a count of
    // 0, while an empty value and `<empty>` unload in silence. Where ':' does not separate
    // directories, the colon case is one long path that does not exist, so the shared folder in it
    // is not found either.
    const Case cases[] = {
        {dir, "Found 51 tablebases.\n", 5},
        {dir + ";" + dir, "Found 51 tablebases.\n", 5},  // each table counts once
        {"/nonexistent/vexa-tables", MISSING + "/nonexistent/vexa-tables" + GONE + "Found 0 tablebases.\n", 0},
        {"/nonexistent/vexa-tables;" + dir, MISSING + "/nonexistent/vexa-tables" + GONE + "Found 51 tablebases.\n", 5},
        {"/nonexistent/vexa-tables:" + dir,
         COLON_SEPARATES_DIRECTORIES ? MISSING + "/nonexistent/vexa-tables" + GONE + "Found 51 tablebases.\n"
                                     : MISSING + "/nonexistent/vexa-tables:" + dir + GONE + "Found 0 tablebases.\n",
         COLON_SEPARATES_DIRECTORIES ? 5 : 0},
        {"", "", 0},
        {"<empty>", "", 0},
    };
    for (const Case& c : cases) {
        // Starts from loaded tables, so that a case expecting 0 shows that the old tables were
        // dropped and not merely that none were there.
        loadShared();
        EXPECT_EQ(initCapturingOutput(c.value), c.output) << c.value;
        EXPECT_EQ(TbLargest(), c.largest) << c.value;
        auto pos = newPosition("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1");
        int wdl = 99;
        // The position is KRvK, which the shared set covers: the probe answers exactly when tables
        // are loaded.
        EXPECT_EQ(ProbeWdl(*pos, wdl), c.largest > 0) << c.value;
    }
}

// A folder of the path that gives no tables is named once, in its place in the list, whatever
// else the list holds; the tables of the other folders load as before.
TEST_F(TablebaseInit, FolderThatCannotBeListedIsNamed) {
    REQUIRE_SHARED("syzygy/probes.txt");
    namespace fs = std::filesystem;
    const fs::path scratch = makeTempDirectory("vexa-tb-folders-");
    ASSERT_FALSE(scratch.empty());
    const std::string missing = (scratch / "no such folder").string();
    const std::string file = (scratch / "a file").string();
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // load looks at it.
    std::ofstream(file) << "not a folder\n";
    const std::string shared = syzygyDir();
    const std::string line = "info string Tablebase directory ";
    struct Case {
        std::string value;
        std::string output;
    };
    std::vector<Case> cases = {
        {missing, line + missing + " is not loaded: it does not exist\nFound 0 tablebases.\n"},
        {file, line + file + " is not loaded: it is not a directory\nFound 0 tablebases.\n"},
        {missing + ";" + shared, line + missing + " is not loaded: it does not exist\nFound 51 tablebases.\n"},
        {shared + ";" + file, line + file + " is not loaded: it is not a directory\nFound 51 tablebases.\n"},
        {missing + ";" + file + ";" + missing,
         line + missing + " is not loaded: it does not exist\n" + line + file + " is not loaded: it is not a directory\n" +
             line + missing + " is not loaded: it does not exist\nFound 0 tablebases.\n"},
    };
#ifndef _WIN32
    // Whoever may read any folder cannot be kept out of one.
    const std::string closed = (scratch / "closed").string();
    fs::create_directory(closed);
    fs::permissions(closed, fs::perms::none);
    std::error_code refused;
    // The overload with an error code reports a refusal instead of throwing. A user who can list
    // the folder in spite of its permissions leaves `refused` clear, and the case is not added.
    fs::directory_iterator probe(closed, refused);
    if (refused)
        cases.push_back({closed + ";" + shared, line + closed + " is not loaded: it cannot be read\nFound 51 tablebases.\n"});
#endif
    for (const Case& c : cases) {
        EXPECT_EQ(initCapturingOutput(c.value), c.output) << c.value;
    }
#ifndef _WIN32
    // Given back before the cleanup, because remove_all has to be able to open the folder to empty
    // it.
    fs::permissions(closed, fs::perms::owner_all);
#endif
    fs::remove_all(scratch);
}

// A full path as the system writes it (on Windows a drive letter, its ':' and backslashes),
// read from the temporary folder, which under Wine is on another drive than the tables: a
// path cut at the ':' would find nothing from there.
TEST_F(TablebaseInit, FullSystemPathFromAnotherFolder) {
    REQUIRE_SHARED("syzygy/probes.txt");
    namespace fs = std::filesystem;
    // Made absolute before the working directory changes, since a relative shared folder would
    // afterwards resolve against the temporary one. make_preferred turns slashes into backslashes
    // on Windows and changes nothing elsewhere.
    const std::string dir = fs::absolute(syzygyDir()).make_preferred().string();
    const fs::path home = fs::current_path();
    fs::current_path(fs::temp_directory_path());
    const std::string output = initCapturingOutput(dir);
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before any later test resolves a relative path.
    fs::current_path(home);
    EXPECT_EQ(output, "Found 51 tablebases.\n") << dir;
    EXPECT_EQ(TbLargest(), 5) << dir;
}

// Only WDL files with table names count; the prober loads just what they cover.
TEST_F(TablebaseInit, CountsWdlTableFilesOnly) {
    REQUIRE_SHARED("syzygy/probes.txt");
    namespace fs = std::filesystem;
    fs::path dir = makeTempDirectory("vexa-tb-");
    ASSERT_FALSE(dir.empty());
    // Copies, writable, so that Windows lets the folder go afterwards.
    for (const char* name : {"KQvK.rtbw", "KRvK.rtbw", "KRvK.rtbz"}) {
        fs::copy_file(fs::path(syzygyDir()) / name, dir / name);
        fs::permissions(dir / name, fs::perms::owner_write, fs::perm_options::add);
    }
    std::ofstream(dir / "README.md") << "notes\n";
    std::ofstream(dir / "notatable.rtbw") << "x";
    std::ofstream(dir / "KQvQ.rtbw") << "x";  // one king only: no table has that name

    // KQvK and KRvK count through their .rtbw files; KRvK.rtbz is the DTZ half of a table already
    // counted. The whole output is compared, so the files without a table name must also be passed
    // over without a message.
    EXPECT_EQ(initCapturingOutput(dir.string()), "Found 2 tablebases.\n");
    // A king and a piece against a king make three. As this is not 5, the loadShared call below
    // really reloads and lets go of the copies.
    EXPECT_EQ(TbLargest(), 3);
    auto krk = newPosition("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1");
    auto krkr = newPosition("8/8/3k4/3r4/8/3R4/3K4/8 w - - 0 1");
    int wdl = 99;
    EXPECT_TRUE(ProbeWdl(*krk, wdl));
    EXPECT_EQ(wdl, -2);
    // KRvKR has four pieces and no file in this folder, so the probe has to refuse it although the
    // shared set would have answered.
    EXPECT_FALSE(ProbeWdl(*krkr, wdl));
    // Windows keeps a mapped file from being deleted, so the copies are unloaded first.
    loadShared();
    fs::remove_all(dir);
}

class DamagedTablesInit : public ScratchTables {
protected:
    // Runs under a capture of standard output, so a test must have ended its own capture of that
    // stream before this is called.
    void unloadTables() override { initCapturingOutput("<empty>"); }
};

// Damaged files are named, left out of the count and never reach the prober, which therefore
// writes nothing to standard error while it loads, warms up or probes.
TEST_F(DamagedTablesInit, DamagedFilesAreNamedAndLeftOut) {
    linkSharedTables();
    // Listed in the order the loader is expected to report them: the loop near the end compares
    // output line i with entry i, so a new entry has to go in its sorted place.
    const std::pair<const char*, Damage> damaged[] = {
        {"KPvK.rtbw", wrongMagic},
        {"KQvK.rtbw", truncatedByOneStep},
        {"KQvKR.rtbz", garbagePastMagic},
        {"KRvK.rtbw", garbagePastMagic},
    };
    for (const auto& [file, damage] : damaged) damageCopy(file, damage);

    // Opened before the load and read after the last probe, so that a complaint from any stage is
    // caught.
    testing::internal::CaptureStderr();
    const std::string out = initCapturingOutput(dir.string());
    struct Case {
        const char* fen;
        bool probed;
        int wdl;
    };
    // The three refused endings have lost their WDL file. KQvKR has lost just its DTZ file, so its
    // WDL probe still answers -2 for the side with the rook.
    const Case cases[] = {
        {"8/8/8/8/8/8/2Rk4/1K6 b - - 0 1", false, 0},         // KRvK
        {"8/8/8/8/3q4/8/k7/7K b - - 0 1", false, 0},          // KQvK
        {"8/8/8/8/2k5/8/4P3/4K3 w - - 0 1", false, 0},        // KPvK
        {"8/8/2k5/1r6/8/8/8/2KQ4 b - - 0 1", true, -2},       // KQvKR, its DTZ file left out
        {"8/8/8/8/8/5N2/N7/1K1k4 b - - 0 1", true, 0},        // KNNvK
        {"8/8/8/6B1/8/8/4k3/1K5N b - - 0 1", true, -2},       // KBNvK
    };
    for (const Case& c : cases) {
        auto pos = newPosition(c.fen);
        int wdl = 99;
        EXPECT_EQ(ProbeWdl(*pos, wdl), c.probed) << c.fen;
        if (c.probed) {
            EXPECT_EQ(wdl, c.wdl) << c.fen;
        }
        Move move;
        // The answer is not checked, because some of these positions have no usable table. The
        // call is here to drive the root probe, DTZ tables included, while standard error is being
        // watched.
        ProbeRoot(*pos, move, wdl);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    std::istringstream lines(out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    // One line for each damaged file and the count at the end. This is fatal because the loop
    // below indexes `all` by the entries of `damaged`.
    ASSERT_EQ(all.size(), std::size(damaged) + 1) << out;
    // rfind with position 0 tests for a prefix. The blank after the path ends the file name, and
    // the reason that follows is left open.
    for (size_t i = 0; i < std::size(damaged); i++)
        EXPECT_EQ(all[i].rfind("info string Tablebase file " + (dir / damaged[i].first).string() + " ", 0), 0u)
            << all[i];
    // 51 less KPvK, KQvK and KRvK. KQvKR still counts, since its WDL file is sound.
    EXPECT_EQ(all.back(), "Found 48 tablebases.");
    EXPECT_EQ(TbLargest(), 5);
}

// KRvK answers from its tables: lost for the side without the rook.
void expectRookEndingLoaded() {
    auto pos = newPosition("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1");
    int wdl = 99;
    EXPECT_TRUE(ProbeWdl(*pos, wdl));
    EXPECT_EQ(wdl, -2);
}

// A damaged copy in an earlier folder does not hide the sound one in a later folder.
TEST_F(DamagedTablesInit, SoundCopyInALaterFolderIsLoaded) {
    damageCopy("KRvK.rtbw", garbagePastMagic);
    testing::internal::CaptureStderr();
    // The damaged copy's folder stands first, so a loader that settled on the first file of a name
    // would end up without KRvK and with fewer than 51 tables.
    const std::string out = initCapturingOutput(dir.string() + ";" + sharedTables().string());
    expectRookEndingLoaded();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.rfind("info string Tablebase file " + (dir / "KRvK.rtbw").string() + " ", 0), 0u) << out;
    // The newline in front requires the count to start a line of its own after the message about
    // the damaged file.
    EXPECT_NE(out.find("\nFound 51 tablebases.\n"), std::string::npos) << out;
}

// Each load that must leave a file out gives the prober a directory made for that load, and the
// next load removes it.
TEST_F(DamagedTablesInit, EachLoadMakesItsOwnViewAndDropsTheLast) {
    namespace fs = std::filesystem;
    linkSharedTables();
    damageCopy("KRvK.rtbw", garbagePastMagic);
    // Lists what lies in the scratch folder's `tmp` at the moment of the call, so it must be
    // called again after each load.
    auto views = [this] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir / "tmp")) found.push_back(entry.path());
        return found;
    };
    initCapturingOutput(dir.string());
    const std::vector<fs::path> first = views();
    // Fatal, because the first element is used below. One entry after the second load as well
    // means that the first view was removed and not just joined by another.
    ASSERT_EQ(first.size(), 1u);
    initCapturingOutput(dir.string());
    const std::vector<fs::path> second = views();
    ASSERT_EQ(second.size(), 1u);
    // Both loads use the same path and the same files, so a view that was kept and reused would
    // show here as an equal name.
    EXPECT_NE(first[0], second[0]);
    initCapturingOutput("<empty>");
    EXPECT_TRUE(views().empty());
}

// Where no links can be made, a directory with a damaged file is left out whole.
TEST_F(DamagedTablesInit, WithoutLinksTheDamagedDirectoryIsLeftOut) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the output captures need the temporary folder this test makes unusable";
#endif
    linkSharedTables();
    damageCopy("KRvK.rtbw", garbagePastMagic);
    // A regular file in the place of the temporary folder: no directory can be created beneath it,
    // so making a view fails.
    const std::string tmpdir = (dir / "not-a-directory").string();
    writeBytes(tmpdir, Bytes{'x'});
    const char* saved = std::getenv(TEMP_FOLDER_VARIABLE);
    // Copied at once, because changing the environment may invalidate the pointer from getenv.
    // Afterwards `saved` serves just to tell whether the variable was set at all.
    const std::string before = saved ? saved : "";
    setEnvironment(TEMP_FOLDER_VARIABLE, tmpdir.c_str());
    testing::internal::CaptureStderr();
    const std::string alone = initCapturingOutput(dir.string());
    // The second load is the one left in force, so the rook ending checked next must come from the
    // shared folder.
    const std::string withShared = initCapturingOutput(dir.string() + ";" + sharedTables().string());
    expectRookEndingLoaded();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Put back before the checks on the text, so that later tests find the temporary folder they
    // expect. A variable that was not set before is passed as null rather than as an empty string.
    if (saved) setEnvironment(TEMP_FOLDER_VARIABLE, before.c_str());
    else setEnvironment(TEMP_FOLDER_VARIABLE, nullptr);

    const std::string named = "info string Tablebase file " + (dir / "KRvK.rtbw").string() + " ";
    const std::string left = "info string Tablebase directory " + dir.string() + " is not loaded";
    // Both outputs must open with the damaged file's name and then say that its folder is left
    // out.
    for (const std::string& out : {alone, withShared}) {
        EXPECT_EQ(out.rfind(named, 0), 0u) << out;
        EXPECT_NE(out.find("\n" + left), std::string::npos) << out;
    }
    // One damaged file costs the folder all its tables here, hence 0 alone, and 51 when the shared
    // folder follows it.
    EXPECT_NE(alone.find("\nFound 0 tablebases.\n"), std::string::npos) << alone;
    EXPECT_NE(withShared.find("\nFound 51 tablebases.\n"), std::string::npos) << withShared;
}

TEST_F(TablebaseProbe, ListedPositionsGiveListedResults) {
    REQUIRE_SHARED("syzygy/probes.txt");
    loadShared();
    std::vector<ProbeCase> cases = readProbes();
    // Fixes the number of listed cases, so a file that is missing or cut short cannot pass by
    // running fewer of them.
    ASSERT_EQ(cases.size(), 21u);
    for (const ProbeCase& c : cases) {
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        int wdl = 99;
        ASSERT_TRUE(ProbeWdl(*pos, wdl)) << c.fen;
        // The WDL probe answers as if the counter were 0, so the listed result is first converted.
        // The root probe below counts the counter and is compared with the listed result itself.
        EXPECT_EQ(wdl, tableValue(c, pos->fifty)) << c.fen;

        // Preset, so that the MOVE_NONE expected for a position without legal moves has to be
        // written by the probe and cannot be left over.
        Move move = 1;
        ASSERT_TRUE(ProbeRoot(*pos, move, wdl)) << c.fen;
        EXPECT_EQ(wdl, c.wdl) << c.fen;
        if (c.move == "-") {
            EXPECT_EQ(move, MOVE_NONE) << c.fen;
        } else {
            EXPECT_NE(move, MOVE_NONE) << c.fen;
        }
    }
}

// The root move keeps the result: after it the opponent has the negated result, fifty-move
// counter included (a blessed loss is kept by leaving the opponent a cursed win). Where only
// one move keeps it, that is the listed move.
TEST_F(TablebaseProbe, RootMoveKeepsListedResult) {
    REQUIRE_SHARED("syzygy/probes.txt");
    loadShared();
    for (const ProbeCase& c : readProbes()) {
        if (c.move == "-") continue;
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        Move move;
        int wdl;
        ASSERT_TRUE(ProbeRoot(*pos, move, wdl)) << c.fen;
        ASSERT_NE(move, MOVE_NONE) << c.fen;
        int after = 99;
        ASSERT_TRUE(resultAfter(*pos, move, after)) << c.fen << " " << moveToText(move);
        EXPECT_EQ(after, -c.wdl) << c.fen << " " << moveToText(move);

        Move listed = parseMove(c.move, *pos);
        ASSERT_NE(listed, MOVE_NONE) << c.fen;
        ASSERT_TRUE(resultAfter(*pos, listed, after)) << c.fen;
        EXPECT_EQ(after, -c.wdl) << c.fen << " listed " << c.move;

        MoveList list;
        generateLegal(*pos, list);
        int keepers = 0;
        for (uint64_t i = 0; i < list.count; i++) {
            int r;
            if (resultAfter(*pos, list.entries[i].move, r) && r == -c.wdl) keepers++;
        }
        if (keepers == 1) {
            EXPECT_EQ(moveToText(move), c.move) << c.fen;
        }
    }
}

// The WDL probe of a position record refuses what the prober cannot handle.
TEST_F(TablebaseProbe, RejectsImpossibleRecords) {
    REQUIRE_SHARED("syzygy/probes.txt");
    loadShared();
    struct Case {
        const char* what;
        void (*spoil)(Position&);
    };
    // Squares are numbered from the eighth rank down, so 0 lies on the last rank and 63 on the
    // first. In the base position the rook on c2 attacks the king on d2; handing the move to White
    // leaves Black in check with White to move. The unchanged row shows that the base position is
    // accepted, so a refusal comes from the edit.
    const Case cases[] = {
        {"unchanged", [](Position&) {}},
        {"pawn on the last rank", [](Position& p) { putPiece(p, 0, PAWN | WHITE); }},
        {"pawn on the first rank", [](Position& p) { putPiece(p, 63, PAWN | BLACK); }},
        {"second white king", [](Position& p) { putPiece(p, 7, KING | WHITE); }},
        {"side not to move in check", [](Position& p) { p.sideToMove = WHITE; }},
        {"piece in two sets", [](Position& p) { p.pieces[QUEEN | WHITE] |= p.pieces[ROOK | WHITE]; }},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because `spoil` edits the record in place and nothing undoes
        // it.
        auto pos = newPosition("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1");
        c.spoil(*pos);
        bool valid = std::string(c.what) == "unchanged";
        int wdl;
        Move move;
        EXPECT_EQ(ProbeWdl(*pos, wdl), valid) << c.what;
        EXPECT_EQ(ProbeRoot(*pos, move, wdl), valid) << c.what;
    }
}

class TablebaseSearch : public ::testing::Test {
protected:
    static void TearDownTestSuite() { InitTablebases("<empty>"); }
    void SetUp() override {
        // Checked in SetUp, so that a skip keeps the test body from running without tables or an
        // engine.
        if (!std::filesystem::exists(syzygyDir() + "/probes.txt")) {
            GTEST_SKIP() << "needs " << syzygyDir() << ", which is absent";
        }
        loadShared();
        // The table is global and is allocated once, by the first test that finds it missing. It
        // is emptied for every test, so an entry found later was stored by that test.
        if (TT.entries == nullptr) {
            ASSERT_TRUE(AllocateTT(1 << 16));
        }
        ClearTT();
        engine = std::make_unique<Engine>();
    }
    void setPosition(const std::string& fen) { ASSERT_TRUE(setFromFen(engine->position, fen)) << fen; }

    std::unique_ptr<Engine> engine;
};

TEST_F(TablebaseSearch, InTreeProbeConditionsAndScores) {
    struct Case {
        const char* what;
        const char* fen;
        int depth, ply, alpha, beta, probeDepth;
        bool probed, cut;
        int score;
    };
    const char* blackWins = "8/8/8/8/3q4/8/k7/7K b - - 0 1";  // KQvK
    const char* blackLoses = "8/8/8/8/8/8/2Rk4/1K6 b - - 0 1";
    const char* lucena = "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1";  // 5 pieces, a win
    const Case cases[] = {
        {"win cuts at beta", blackWins, 2, 7, 0, 22632, 1, true, true, 22632},
        {"win below beta", blackWins, 2, 7, 0, 22633, 1, true, false, 0},
        {"loss at alpha", blackLoses, 3, 4, -22635, 0, 1, true, true, -22635},
        {"loss above alpha", blackLoses, 3, 4, -22640, 0, 1, true, false, 0},
        {"draw cuts any window", "8/8/3k4/3r4/8/3R4/3K4/8 w - - 0 1", 2, 5, 100, 101, 1, true, true, 0},
        {"cursed win is a draw", "8/3B4/8/1R6/5r2/8/3K4/5k2 w - - 0 1", 2, 3, -50, 50, 1, true, true, 0},
        {"only the en-passant capture draws", "1K6/8/2k5/2Pp4/8/8/8/8 w - d6 0 1", 2, 3, -50, 50, 1,
         true, true, 0},
        {"depth 1", blackWins, 1, 7, 0, 22632, 1, false, false, 0},
        {"fifty-move counter above 0", "8/8/8/8/3q4/8/k7/7K b - - 1 1", 5, 7, 0, 22632, 1, false, false, 0},
        {"more pieces than the tables", "4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1", 9, 3, -50, 50, 1, false,
         false, 0},
        {"material without a table", "3qk3/8/8/8/8/8/8/QQ4K1 w - - 0 1", 9, 3, -50, 50, 1, false,
         false, 0},
        {"without a table, a winning capture", "4k3/8/8/8/3q4/8/8/QQ2K3 w - - 0 1", 9, 3, -50, 50, 1, true,
         true, 22636},
        {"side to move can castle", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", 9, 3, -50, 50, 1, false, false, 0},
        {"castling right but in check", "4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", 9, 3, -50, 50, 1, true, true,
         22636},
        {"largest count below probe depth", lucena, 4, 3, -50, 50, 5, false, false, 0},
        {"largest count at probe depth", lucena, 5, 3, -50, 50, 5, true, true, 22636},
        {"fewer pieces below probe depth", blackWins, 2, 7, 0, 22632, 5, true, true, 22632},
        {"worker probe depth 0", lucena, 2, 3, -50, 50, 0, true, true, 22636},
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        engine->limits.syzygyProbeDepth = c.probeDepth;
        engine->tbHits = 0;
        int score = 12345;
        TbProbeResult r = ProbeInTree(*engine, c.depth, c.ply, c.alpha, c.beta, score);
        EXPECT_EQ(engine->tbHits.load(), c.probed ? 1u : 0u) << c.what;
        EXPECT_EQ(r == TB_CUT, c.cut) << c.what;
        EXPECT_EQ(score, c.cut ? c.score : 12345) << c.what;
    }
}

TEST_F(TablebaseSearch, CutIsStoredWithDepth128) {
    struct Case {
        const char* fen;
        int ply, alpha, beta, score, bound;
    };
    // A win is stored as a lower bound, a loss as an upper bound and a draw as exact.
    const Case cases[] = {
        {"8/8/8/8/3q4/8/k7/7K b - - 0 1", 7, 0, 22632, 22632, BOUND_LOWER},
        {"8/8/8/8/8/8/2Rk4/1K6 b - - 0 1", 4, -22635, 0, -22635, BOUND_UPPER},
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", 9, -50, 50, 0, BOUND_EXACT},
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        int score;
        ASSERT_EQ(ProbeInTree(*engine, 3, c.ply, c.alpha, c.beta, score), TB_CUT) << c.fen;
        TTHit hit;
        ASSERT_TRUE(ProbeTT(positionKey(engine->position), c.ply, hit)) << c.fen;
        // The probe was made at depth 3, so the stored depth does not come from the search: a
        // table result gains nothing from searching deeper.
        EXPECT_EQ(hit.depth, 128) << c.fen;
        EXPECT_EQ(hit.score, c.score) << c.fen;
        EXPECT_EQ(hit.bound, c.bound) << c.fen;
        // The WDL probe yields a result without a move, so there is none to store.
        EXPECT_EQ(hit.move, MOVE_NONE) << c.fen;
    }
}

// Every probe at the root opens with the same checks, so no caller can skip one: the move
// the search plays, every root move's value, the bare root probe and the WDL probe.
TEST_F(TablebaseSearch, RootProbeConditions) {
    struct Case {
        const char* what;
        const char* fen;
        const char* move;  // "" for none
        bool answered;     // by the bare probes, which also answer mate and stalemate
    };
    const Case cases[] = {
        {"fifty-move counter does not block", "8/8/8/8/8/8/2Rk4/1K6 b - - 80 60", "d2d3", true},
        {"only move keeping the win", "8/2P5/8/8/3r4/8/2K5/k7 w - - 0 6", "c7c8r", true},
        {"side to move can castle", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "", false},
        {"side to move can castle queenside", "r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1", "", false},
        {"castling right but in check", "4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1e2", true},
        {"more pieces than the tables", "4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1", "", false},
        {"material without a table", "3qk3/8/8/8/8/8/8/QQ4K1 w - - 0 1", "", false},
        {"stalemate", "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", "", true},
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        Move m = ProbeRootTablebase(*engine);
        EXPECT_EQ(m == MOVE_NONE ? std::string() : moveToText(m), c.move) << c.what;
        TableRootMove moves[MAX_MOVES];
        const int count = ProbeRootTablebaseMoves(*engine, moves);
        EXPECT_EQ(count > 0, *c.move != 0) << c.what;
        if (count > 0) {
            EXPECT_EQ(moveToText(moves[0].move), c.move) << c.what;
        }
        Move bare = MOVE_NONE;
        int wdl;
        EXPECT_EQ(ProbeRoot(engine->position, bare, wdl), c.answered) << c.what;
        EXPECT_EQ(ProbeWdl(engine->position, wdl), c.answered) << c.what;
        if (c.answered) {
            EXPECT_EQ(bare == MOVE_NONE ? std::string() : moveToText(bare), c.move) << c.what;
        }
    }
    initCapturingOutput("<empty>");
    setPosition("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1");
    EXPECT_EQ(ProbeRootTablebase(*engine), MOVE_NONE) << "no tables";
}

// The en-passant square goes to both probes; without it the result differs, so a root probe
// that dropped it would name a move that gives the result away.
TEST_F(TablebaseSearch, EnPassantCaptureDecides) {
    struct Case {
        const char* fen;
        int wdl, wdlWithoutCapture;
        const char* move;
    };
    // `wdl` counts the en-passant capture and `wdlWithoutCapture` is the same board without the
    // en-passant square. In the third case the one capture turns a loss (-2) into a win (2).
    const Case cases[] = {
        {"1K6/8/2k5/2Pp4/8/8/8/8 w - d6 0 1", 0, -2, "c5d6"},   // only cxd6 draws
        {"8/8/8/4Pp2/8/K6k/8/8 w - f6 0 1", 2, 0, "e5f6"},      // only exf6 wins
        {"8/8/8/8/1Pp4k/5K2/8/8 b - b3 0 1", 2, -2, "c4b3"},    // black: only cxb3 wins
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        Position& pos = engine->position;
        int us = pos.sideToMove;
        Move m = ProbeRootTablebase(*engine);
        ASSERT_NE(m, MOVE_NONE) << c.fen;
        EXPECT_EQ(moveToText(m), c.move) << c.fen;
        // The destination is the en-passant square itself, where no piece stands, so the captured
        // pawn has to come from the move's own record; `us ^ 1` is the other colour.
        EXPECT_EQ(toSquare(m), pos.epSquare) << c.fen;
        EXPECT_EQ(capturedOf(m), PAWN | (us ^ 1)) << c.fen;
        int after = 99;
        ASSERT_TRUE(resultAfter(pos, m, after)) << c.fen;
        EXPECT_EQ(after, -c.wdl) << c.fen;

        int wdl = 99;
        ASSERT_TRUE(ProbeWdl(pos, wdl)) << c.fen;
        EXPECT_EQ(wdl, c.wdl) << c.fen;
        // The square is cleared in the engine's own position, so the root probe and the move check
        // above must come first, and the square is put back afterwards.
        uint8_t ep = pos.epSquare;
        pos.epSquare = NO_SQUARE;
        ASSERT_TRUE(ProbeWdl(pos, wdl)) << c.fen;
        EXPECT_EQ(wdl, c.wdlWithoutCapture) << c.fen;
        pos.epSquare = ep;
    }
}

// After a fresh initialisation every thread probes at once; the answers must not depend on it.
TEST_F(TablebaseProbe, ConcurrentProbesAgree) {
    REQUIRE_SHARED("syzygy/probes.txt");
    std::vector<ProbeCase> cases = readProbes();
    // Built before any thread starts and only probed afterwards, so the threads can share them.
    std::vector<std::unique_ptr<Position>> positions;
    for (const ProbeCase& c : cases) {
        positions.push_back(newPosition(c.fen));
        ASSERT_TRUE(positions.back()) << c.fen;
    }
    for (int round = 0; round < 3; round++) {
        // Unloading first makes every round begin with tables that have not been probed since
        // their load, so that the first use of a table falls among the four threads.
        initCapturingOutput("<empty>");
        initCapturingOutput(syzygyDir());
        std::atomic<int> ready{0}, wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++) {
            threads.emplace_back([&, t] {
                ready++;
                // Holds each thread until all four have started; otherwise the first could run
                // through the cases before the last exists.
                while (ready.load() < 4) {}
                for (int pass = 0; pass < 20; pass++)
                    for (size_t i = 0; i < cases.size(); i++) {
                        // The threads start 5 cases apart, at 0, 5, 10 and 15, so different tables
                        // are touched at once. The remainder wraps the index: with 21 cases,
                        // thread 3 at i = 20 takes (20 + 15) % 21 = 14, and a pass still visits
                        // each case once.
                        size_t k = (i + static_cast<size_t>(t) * 5) % cases.size();
                        int wdl = 99;
                        // Wrong answers are counted here and checked once by the main thread,
                        // after the threads are done.
                        if (!ProbeWdl(*positions[k], wdl) || wdl != tableValue(cases[k], positions[k]->fifty))
                            wrong++;
                    }
            });
        }
        // Joined before the count is read, and before the next round unloads the tables the
        // threads are probing.
        for (std::thread& th : threads) th.join();
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
    }
}

}  // namespace
