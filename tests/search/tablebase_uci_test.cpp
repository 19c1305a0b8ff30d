// Tablebases through the real program: SyzygyPath and the root answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/notation.h"
#include "damagedtables.h"
#include "engineprocess.h"
#include "search/tablebase.h"
#include "testutil.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// A search on the clock: a root the tables decide is answered at once, with no line.
const char* const ON_THE_CLOCK = "go wtime 60000 btime 60000";

// The lines of one session, up to its best move.
Lines runVexa(const Lines& commands) {
    EngineProcess engine;
    if (!engine.started()) return {};
    engine.sendAll(commands);
    Lines lines = engine.readUntil("bestmove ");
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
    return lines;
}

int countPrefix(const Lines& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += startsWith(l, prefix);
    return n;
}

std::string bestMoveOf(const Lines& lines) {
    for (const std::string& l : lines)
        if (startsWith(l, "bestmove ")) return l.substr(9);
    return "";
}

class TablebaseProgram : public ::testing::Test {
protected:
    static void TearDownTestSuite() { InitTablebases("<empty>"); }
};

TEST_F(TablebaseProgram, RookEndingRootAnsweredByTables) {
    REQUIRE_SHARED("syzygy/probes.txt");
    const std::string fen = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";
    const std::string dir = sharedDir() + "/syzygy";

    // The move the tables name, probed in this process.
    testing::internal::CaptureStdout();
    InitTablebases(dir);
    testing::internal::GetCapturedStdout();
    auto pos = newPosition(fen);
    Move expected;
    int wdl;
    ASSERT_TRUE(ProbeRoot(*pos, expected, wdl));
    ASSERT_EQ(wdl, 2);
    ASSERT_NE(expected, MOVE_NONE);

    Lines with = runVexa({"uci", "setoption name SyzygyPath value " + dir, "position fen " + fen, ON_THE_CLOCK});
    EXPECT_EQ(countPrefix(with, "Found 51 tablebases."), 1);
    EXPECT_EQ(countPrefix(with, "bestmove "), 1);
    EXPECT_EQ(countPrefix(with, "info"), 0);
    EXPECT_EQ(bestMoveOf(with), moveToText(expected));

    // Under a depth limit the tables' line comes first, from their move on, and the search
    // that follows finds no mate this shallow: their move is the answer.
    Lines deep = runVexa({"setoption name SyzygyPath value " + dir, "position fen " + fen, "go depth 8"});
    const auto first = std::find_if(deep.begin(), deep.end(), [](const std::string& l) { return startsWith(l, "info"); });
    ASSERT_NE(first, deep.end());
    EXPECT_TRUE(startsWith(*first, "info depth 1 seldepth ")) << *first;
    EXPECT_NE(first->find(" score cp 22638 time "), std::string::npos) << *first;
    EXPECT_NE(first->find(" nodes 0 "), std::string::npos) << *first;
    EXPECT_NE(first->find(" pv " + moveToText(expected) + " "), std::string::npos) << *first;
    EXPECT_EQ(countPrefix(deep, "info depth 8 "), 1);
    EXPECT_EQ(bestMoveOf(deep), moveToText(expected));

    // Unloaded again, the same position is searched.
    Lines without = runVexa({"setoption name SyzygyPath value " + dir, "setoption name SyzygyPath value <empty>",
                             "position fen " + fen, "go depth 8"});
    EXPECT_EQ(countPrefix(without, "Found "), 1);  // only the first setoption prints
    EXPECT_EQ(countPrefix(without, "bestmove "), 1);
    EXPECT_GT(countPrefix(without, "info depth"), 0);
}

// The tables know nothing of castling, so where the side to move can still castle they are
// never asked: the answer, and the reply Ponder names after it, are those of a program
// without tables. The search here stops at once, so the reply comes from the fallbacks, one
// of which asks the tables about the position after the best move, where Black may castle.
TEST_F(TablebaseProgram, PositionsWhereCastlingIsPossibleAreNotProbed) {
    REQUIRE_SHARED("syzygy/probes.txt");
    const std::string tables = "setoption name SyzygyPath value " + sharedDir() + "/syzygy";
    struct Case {
        const char* fen;
        const char* go;
    };
    const Case cases[] = {
        {"r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", "go"},
        {"r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", "go nodes 1"},
        {"r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", "go searchmoves e1e2"},
        {"r3k3/8/8/8/8/8/8/R3K3 w Qq - 0 1", "go nodes 1 searchmoves e1d2"},
    };
    for (const Case& c : cases) {
        const Lines common = {"setoption name Ponder value true", "position fen " + std::string(c.fen), c.go};
        Lines with = {tables};
        with.insert(with.end(), common.begin(), common.end());
        const Lines withTables = runVexa(with);
        EXPECT_EQ(countPrefix(withTables, "Found 51 tablebases."), 1) << c.fen;
        const Lines without = runVexa(common);
        ASSERT_FALSE(withTables.empty()) << c.fen;
        ASSERT_FALSE(without.empty()) << c.fen;
        EXPECT_EQ(withTables.back(), without.back()) << c.fen << " " << c.go;
        EXPECT_NE(without.back().find(" ponder "), std::string::npos) << without.back();
    }
}

TEST_F(TablebaseProgram, PathWithBlanks) {
    REQUIRE_SHARED("syzygy/probes.txt");
    namespace fs = std::filesystem;
    // The tables under a name with blanks in it, beside a directory named by its first word,
    // so that a value cut at the first blank would load that one instead.
    const fs::path dir = makeTempDirectory("vexa tables ");
    ASSERT_FALSE(dir.empty());
    fs::create_directories(dir / "my");
    linkDirectory(sharedDir() + "/syzygy", dir / "my  tables");
    const std::string tables = (dir / "my  tables").string();

    const std::string fen = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";
    const std::vector<std::string> values = {tables, "  " + tables + "   ", "\t" + tables + " \t"};
    for (const std::string& value : values) {
        Lines lines = runVexa({"setoption name SyzygyPath value " + value, "position fen " + fen, ON_THE_CLOCK});
        EXPECT_EQ(countPrefix(lines, "Found 51 tablebases."), 1) << "'" << value << "'";
        // Answered from the tables, without a search.
        EXPECT_EQ(countPrefix(lines, "info depth"), 0) << "'" << value << "'";
    }
    // "<empty>" with blanks around it still unloads.
    Lines lines = runVexa({"setoption name SyzygyPath value " + tables, "setoption name SyzygyPath value  <empty> ",
                           "position fen " + fen, "go depth 8"});
    EXPECT_EQ(countPrefix(lines, "Found "), 1);
    EXPECT_GT(countPrefix(lines, "info depth"), 0);
    fs::remove_all(dir);
}

// The option's name is compared without case and its value keeps its own: the folder here
// is found only under the case it is written in.
TEST_F(TablebaseProgram, OptionNameWithoutCaseValueWithIt) {
    REQUIRE_SHARED("syzygy/probes.txt");
    namespace fs = std::filesystem;
    const fs::path dir = makeTempDirectory("vexa-case-");
    ASSERT_FALSE(dir.empty());
    linkDirectory(sharedDir() + "/syzygy", dir / "MixedCase");
    const std::string tables = (dir / "MixedCase").string();
    const std::string fen = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";
    for (const std::string& line : {"setoption name syzygypath value " + tables,
                                    "setoption\tname\tSYZYGYPATH\tvalue\t" + tables}) {
        Lines lines = runVexa({line, "position fen " + fen, ON_THE_CLOCK});
        EXPECT_EQ(countPrefix(lines, "Found 51 tablebases."), 1) << line;
        EXPECT_EQ(countPrefix(lines, "info depth"), 0) << line;
    }
    fs::remove_all(dir);
}

using DamagedTablesProgram = ScratchTables;

// Damaged files that once ended the program while it loaded them, or made the prober write to
// standard error: the program names them, loads the rest and answers from those.
TEST_F(DamagedTablesProgram, StartsAndAnswersFromTheSoundTables) {
    linkSharedTables();
    const std::pair<const char*, Damage> damaged[] = {
        {"KPvK.rtbw", wrongMagic},
        {"KQvKR.rtbw", garbagePastMagic},
        {"KRvK.rtbw", garbagePastMagic},
        {"KRvKR.rtbw", truncatedByOneStep},
        {"KRvKR.rtbz", truncatedToHalf},
    };
    for (const auto& [file, damage] : damaged) damageCopy(file, damage);
    const std::string errors = (dir / "stderr.txt").string();

    Lines lines;
    {
        EngineProcess engine(0, programPath("vexa"), errors);
        ASSERT_TRUE(engine.started());
        engine.sendAll({"setoption name SyzygyPath value " + dir.string(), "isready"});
        lines = engine.readUntil("readyok");
        // KQvK is sound: answered at once; KRvK is not loaded: searched.
        engine.sendAll({"position fen 8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1", ON_THE_CLOCK});
        Lines sound = engine.readUntil("bestmove ");
        EXPECT_EQ(countPrefix(sound, "info"), 0);
        engine.sendAll({"position fen 8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "go depth 6"});
        Lines searched = engine.readUntil("bestmove ");
        EXPECT_GT(countPrefix(searched, "info depth"), 0);
        engine.send("quit");
        EXPECT_EQ(engine.waitExit(), 0);
    }
    for (const auto& [file, damage] : damaged)
        EXPECT_EQ(countPrefix(lines, "info string Tablebase file " + (dir / file).string() + " "), 1) << file;
    EXPECT_EQ(countPrefix(lines, "info string"), static_cast<int>(std::size(damaged)));
    EXPECT_EQ(countPrefix(lines, "Found 47 tablebases."), 1);
    EXPECT_EQ(readBytes(errors), Bytes());
}

// The folder of links that a path with a damaged file needs lives as long as the program,
// however it ends: quit (in a search too), the end of its input, a signal asking it to end, or
// a GUI gone from its output in a search, which once killed it with SIGPIPE.
TEST_F(DamagedTablesProgram, FolderOfLinksGoesWithTheProgram) {
    namespace fs = std::filesystem;
    linkSharedTables();
    damageCopy("KRvK.rtbw", garbagePastMagic);
    // Six pieces, so that the search probes the tables after a capture.
    const std::string probing = "position fen 8/5k2/8/3p4/3P4/3K4/R7/5r2 w - - 0 1";
    enum Closed { NOTHING, OUTPUT, OUTPUT_AND_INPUT };
    struct Case {
        const char* name;
        Lines before;  // sent once the tables are loaded
        int signal;    // 0: none; the end of input when `before` holds no quit
        int status;    // -2: ended by the signal
        Closed closed = NOTHING;  // once the search is under way, instead of the end of input
    };
    const Case cases[] = {
        {"quit", {"quit"}, 0, 0},
        {"quit during a search", {"position fen 8/8/8/4k3/8/8/8/1Q2K3 w - - 10 1", "go infinite", "quit"}, 0, 0},
        {"end of input", {}, 0, 0},
        {"SIGTERM", {}, SIGTERM, -2},
        {"SIGINT", {}, SIGINT, -2},
        {"SIGTERM during a search", {"position startpos", "go infinite"}, SIGTERM, -2},
        {"output closed during a search", {probing, "go infinite"}, 0, 0, OUTPUT},
        {"output and input closed during a search", {probing, "go infinite"}, 0, 0, OUTPUT_AND_INPUT},
        {"output closed during a search to depth 200", {"setoption name Threads value 2", probing, "go depth 200"}, 0, 0, OUTPUT},
    };
    auto views = [this] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir / "tmp")) n += entry.is_directory();
        return n;
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        // Windows has no signals; its console's end events come from the system alone.
        if (c.signal) continue;
#endif
        EngineProcess engine;
        ASSERT_TRUE(engine.started()) << c.name;
        engine.sendAll({"setoption name SyzygyPath value " + dir.string(), "isready"});
        Lines lines = engine.readUntil("readyok");
        ASSERT_EQ(countPrefix(lines, "Found 50 tablebases."), 1) << c.name;
        EXPECT_EQ(views(), 1) << c.name << ": the prober is given a folder of its own";
#ifndef _WIN32
        // Nobody else may put a table in it, or take one out.
        for (const auto& entry : fs::directory_iterator(dir / "tmp"))
            EXPECT_EQ(entry.status().permissions(), fs::perms::owner_all) << c.name;
#endif
        engine.sendAll(c.before);
        if (c.closed != NOTHING) {
            engine.readUntil("info depth 3 ");
            engine.closeOutput();
            if (c.closed == OUTPUT_AND_INPUT) engine.closeInput();
        } else if (c.signal) {
            ASSERT_TRUE(engine.sendSignal(c.signal)) << c.name;
        } else if (std::find(c.before.begin(), c.before.end(), "quit") == c.before.end()) {
            engine.closeInput();
        }
        EXPECT_EQ(engine.waitExit(), c.status) << c.name;
        EXPECT_EQ(views(), 0) << c.name;
    }
}

// Only regular files are tables. Anything else named like one (a FIFO, a device, a folder, a
// link to one of those or to nothing) is named and left unopened: opening a FIFO waits for a
// writer that never comes, and the prober opens every name it knows when it loads a folder and
// a DTZ file as late as the first root probe.
TEST_F(DamagedTablesProgram, FilesThatAreNotRegularAreNamedAndNeverOpened) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and devices named like files are a Unix matter";
#else
    namespace fs = std::filesystem;
    linkSharedTables();
    fs::create_directory(dir / "elsewhere");
    ASSERT_EQ(mkfifo((dir / "elsewhere" / "fifo").c_str(), 0600), 0);
    const std::pair<const char*, std::function<void(const fs::path&)>> odd[] = {
        {"KBNvK.rtbw", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"KRvK.rtbz", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"KQvK.rtbw", [](const fs::path& p) { fs::create_directory(p); }},
        {"KPvK.rtbw", [this](const fs::path& p) { fs::create_symlink(dir / "elsewhere" / "fifo", p); }},
        {"KNNvK.rtbw", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"KBvK.rtbw", [this](const fs::path& p) { fs::create_symlink(dir / "elsewhere" / "nothing", p); }},
    };
    for (const auto& [file, make] : odd) {
        fs::remove(dir / file);
        make(dir / file);
    }

    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.sendAll({"setoption name SyzygyPath value " + dir.string(), "isready"});
    const Lines lines = engine.readUntil("readyok", 10000);
    for (const auto& [file, make] : odd)
        EXPECT_EQ(countPrefix(lines, "info string Tablebase file " + (dir / file).string() +
                                         " is not loaded: it is not a regular file"),
                  1)
            << file;
    // Five WDL files are gone, and with them five of the 51 tables; KRvK keeps its WDL file.
    EXPECT_EQ(countPrefix(lines, "info string"), static_cast<int>(std::size(odd)));
    EXPECT_EQ(countPrefix(lines, "Found 46 tablebases."), 1);

    // KRvK has its WDL table but no DTZ one, so the root is searched; KBNvK has neither.
    for (const char* fen : {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "8/8/8/4k3/8/8/8/1BN1K3 w - - 0 1"}) {
        engine.sendAll({std::string("position fen ") + fen, "go depth 6"});
        EXPECT_GT(countPrefix(engine.readUntil("bestmove ", 10000), "info depth"), 0) << fen;
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
#endif
}

// The folder as the system writes a full path: on Windows a drive letter, its ':' and
// backslashes. The program runs in the temporary folder, which under Wine is on another
// drive than the tables, so a path cut at the ':' would find nothing.
TEST_F(TablebaseProgram, FullSystemPathLoadsTheTables) {
    REQUIRE_SHARED("syzygy/probes.txt");
    namespace fs = std::filesystem;
    const std::string dir = fs::absolute(sharedDir() + "/syzygy").make_preferred().string();
    const std::string program = programPath("vexa");
    const fs::path home = fs::current_path();
    fs::current_path(fs::temp_directory_path());
    Lines lines;
    {
        EngineProcess engine(0, program);
        engine.sendAll({"setoption name SyzygyPath value " + dir, "position fen 8/8/8/4k3/8/8/8/R3K3 w - - 0 1",
                        ON_THE_CLOCK});
        lines = engine.readUntil("bestmove ");
        engine.send("quit");
        EXPECT_EQ(engine.waitExit(), 0);
    }
    fs::current_path(home);
    EXPECT_EQ(countPrefix(lines, "Found 51 tablebases."), 1) << dir;
    EXPECT_EQ(countPrefix(lines, "info"), 0) << dir;  // the tables answered at the root
}

}  // namespace
