// The real program driven through pipes, one process per case. Every read has a deadline,
// so a hang fails the test instead of blocking it.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engineprocess.h"

namespace {

const std::string PROGRAM = programPath("vexa");
const char* const BANNER = "Vexa " VEXA_PROJECT_VERSION " by Tarnwick";
const char* const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
const char* const STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
// A Chess960 position where castling is the only mate: the king stays on g1 while the rook
// passes it to f1.
const char* const CASTLING_MATE = "4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1";

const Lines UCI_REPLY = {
    "id name Vexa " VEXA_PROJECT_VERSION " 64",
    "id author Tarnwick",
    "option name Hash type spin default 128 min 1 max 131072",
    "option name Threads type spin default 1 min 1 max 128",
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 128",
    "option name MultiPV type spin default 1 min 1 max 256",
    "option name Ponder type check default false",
    "option name Move Overhead type spin default 100 min 0 max 5000",
    "option name Clear Hash type button",
    "option name UCI_Chess960 type check default false",
    "option name UCI_ShowWDL type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1350 min 1350 max 2200",
    "uciok",
};

bool isMoveText(const std::string& s) {
    if (s.size() != 4 && s.size() != 5) return false;
    auto in = [](char c, char lo, char hi) { return c >= lo && c <= hi; };
    return in(s[0], 'a', 'h') && in(s[1], '1', '8') && in(s[2], 'a', 'h') && in(s[3], '1', '8') &&
           (s.size() == 4 || std::string("qrbn").find(s[4]) != std::string::npos);
}

bool isNumber(const std::string& s, bool signedValue = false) {
    size_t start = signedValue && !s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() == start) return false;
    for (size_t i = start; i < s.size(); i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The principal variation of an iteration-result line of the given depth with a centipawn
// score; empty when the line has another form.
Lines iterationPv(const std::string& line, const std::string& depth) {
    Lines words;
    for (size_t i = 0, j; i < line.size(); i = j + 1) {
        j = line.find(' ', i);
        if (j == std::string::npos) j = line.size();
        words.push_back(line.substr(i, j - i));
    }
    const Lines fixed = {"info", "depth", depth, "seldepth", "", "score", "cp", "", "time", "", "nodes", "", "tbhits", "", "pv"};
    if (words.size() <= fixed.size()) return {};
    for (size_t i = 0; i < fixed.size(); i++) {
        bool ok = fixed[i].empty() ? isNumber(words[i], i == 7) : words[i] == fixed[i];
        if (!ok) return {};
    }
    Lines pv(words.begin() + static_cast<long>(fixed.size()), words.end());
    for (const std::string& m : pv)
        if (!isMoveText(m)) return {};
    return pv;
}

bool readBanner(EngineProcess& engine) {
    std::string first;
    if (!engine.started() || !engine.readLine(first)) return false;
    EXPECT_EQ(first, BANNER);
    return first == BANNER;
}

// A started program whose banner has been read.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(PROGRAM)) << PROGRAM << " is not built";
        ASSERT_TRUE(readBanner(engine));
    }

    // Quits and expects a clean exit with no further output.
    void quitCleanly() {
        engine.send("quit");
        EXPECT_EQ(engine.readToEnd(), Lines{});
        EXPECT_EQ(engine.waitExit(), 0);
    }

    EngineProcess engine;
};

TEST(EndToEndStart, BannerBeforeAnyInput) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    std::string first;
    ASSERT_TRUE(engine.readLine(first));
    EXPECT_EQ(first, BANNER);
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
}

// Each line ends as the system's console writes it ("\r\n" in Windows' text mode), and no
// other carriage return or line feed is written.
TEST(EndToEndStart, LinesEndAsTheConsoleWritesThem) {
    ChildProcess child(PROGRAM, {});
    ASSERT_TRUE(child.started());
    const std::string end = TEXT_LINE_END;
    std::string bytes;
    // Reads until `text` has come, or with no text to the end of output.
    auto readPast = [&](const std::string& text) {
        char chunk[4096];
        long n;
        while ((text.empty() || bytes.find(text) == std::string::npos) &&
               (n = child.read(chunk, sizeof chunk, TIMEOUT_MS)) > 0)
            bytes.append(chunk, static_cast<size_t>(n));
    };
    // Each command waits for the answer before it: isready would stop the search, quit end it.
    ASSERT_TRUE(child.write("uci\nposition fen " + std::string(MATE_IN_ONE) + "\ngo depth 2\n"));
    readPast("bestmove a1a8" + end);
    ASSERT_TRUE(child.write("isready\n"));
    readPast("readyok" + end);
    ASSERT_TRUE(child.write("quit\n"));
    readPast("");
    EXPECT_EQ(child.wait(TIMEOUT_MS), 0);

    Lines lines;
    size_t from = 0;
    for (size_t at; (at = bytes.find(end, from)) != std::string::npos; from = at + end.size())
        lines.push_back(bytes.substr(from, at - from));
    EXPECT_EQ(from, bytes.size()) << "output does not end with a line end";
    for (const std::string& l : lines) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;
    Lines want = {BANNER};
    want.insert(want.end(), UCI_REPLY.begin(), UCI_REPLY.end());
    ASSERT_GE(lines.size(), want.size() + 2);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"bestmove a1a8", "readyok"}));
}

// The popcount build differs from the portable one only in its identification line.
TEST(EndToEndStart, PopcountBuildNamesItself) {
    if (!__builtin_cpu_supports("popcnt")) GTEST_SKIP() << "the processor has no population-count instruction";
    EngineProcess engine(0, programPath("vexa-popcnt"));
    ASSERT_TRUE(readBanner(engine));
    engine.send("uci");
    Lines want = UCI_REPLY;
    want[0] = "id name Vexa " VEXA_PROJECT_VERSION " 64 POPCNT";
    EXPECT_EQ(engine.readUntil("uciok"), want);
    engine.send("quit");
    EXPECT_EQ(engine.readToEnd(), Lines{});
    EXPECT_EQ(engine.waitExit(), 0);
}

TEST(EndToEndStart, TableAllocationFailures) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
#endif
    if (!MemoryLimitHolds()) GTEST_SKIP() << "a memory cap on a started program does not hold on this system (Wine)";
    // Too little memory for the default table: the program ends before reading anything.
    {
        EngineProcess engine(size_t{100} << 20);
        ASSERT_TRUE(engine.started());
        EXPECT_EQ(engine.readToEnd(), (Lines{BANNER, "Fatal error: unable to allocate memory for transposition table"}));
        EXPECT_EQ(engine.waitExit(), 1);
    }
    // Later, a size that cannot be had keeps the table there is.
    EngineProcess engine(size_t{400} << 20);
    ASSERT_TRUE(readBanner(engine));
    engine.sendAll({"setoption name Hash value 2048", "position fen " + std::string(MATE_IN_ONE), "go depth 3"});
    Lines got = engine.readUntil("bestmove");
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front(), "Fatal error: unable to allocate memory for transposition table");
    EXPECT_EQ(got.back(), "bestmove a1a8");
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
}

// Lines sent at once, then isready: the replies before "readyok".
TEST(EndToEndScripts, RepliesWithoutSearch) {
    struct Case {
        Lines input;
        Lines output;
    };
    const Case cases[] = {
        {{}, {}},
        {{"uci"}, UCI_REPLY},
        {{"ucinewgame"}, {}},
        {{"ucinewgame", "uci", "ucinewgame"}, UCI_REPLY},
        {{"stop", "stopnow"}, {}},
        // Ignored: a leading blank, capitals, empty and unknown lines.
        {{" isready", "GO depth 1", "", "   ", "hello", "Quit", " quit"}, {}},
        {{"setoption name Foo value 1", "setoption name Threads value 129", "setoption name Hash value 0",
          "setoption name Hash"},
         {"Unknown option Foo", "Unable set threads value. Make sure number is correct",
          "Fatal error: unable to allocate memory for transposition table",
          "Fatal error: invalid parameters for setoption command"}},
        {{"position", "position foo", "position fen xyz"},
         {"Fatal error: invalid parameters for position command", "Invalid fen xyz"}},
        {{"position startpos moves e2e4 e2e5 e7e5"}, {"info string illegal move e2e5"}},
        // Echoed input is written without its control bytes: a CR or NUL would split or cut the line.
        {{"setoption name Fo\x1bo value 1", std::string("position fen x\ry\0z", 18),
          "position startpos moves e2e4 e7\x07" "e5"},
         {"Unknown option Fo?o", "Invalid fen x?y?z", "info string illegal move e7?e5"}},
        // No search starts for a go line that lacks a value.
        {{"go movestogo", "go wtime 100 btime"},
         {"Fatal error: invalid parameters for go command", "Fatal error: invalid parameters for go command"}},
        {{"setoption name Threads value 3", "setoption name Threads value 1", "setoption name Hash value 2",
          "setoption name SyzygyProbeDepth value -4"},
         {}},
    };
    for (const Case& c : cases) {
        EngineProcess engine;
        ASSERT_TRUE(readBanner(engine));
        engine.sendAll(c.input);
        engine.send("isready");
        Lines got = engine.readUntil("readyok");
        Lines want = c.output;
        want.push_back("readyok");
        EXPECT_EQ(got, want) << "first input: " << (c.input.empty() ? "(none)" : c.input[0]);
        engine.send("quit");
        EXPECT_EQ(engine.readToEnd(), Lines{});
        EXPECT_EQ(engine.waitExit(), 0);
    }
}

// A depth is compared as signed, so a negative one is one iteration, as depth 1 is, and the
// answer is that iteration's move, not the first one generated.
TEST_F(EndToEnd, DepthOneSearch) {
    for (const char* go : {"go depth 1", "go depth -1", "go depth -2147483648", "go depth -99999999999"}) {
        engine.sendAll({"position startpos moves e2e4", go});
        Lines lines = engine.readUntil("bestmove ");
        ASSERT_FALSE(lines.empty()) << go;
        int results = 0;
        std::string pvFirst;
        for (const std::string& line : lines) {
            if (line.find(" pv ") == std::string::npos) continue;
            results++;
            Lines pv = iterationPv(line, "1");
            ASSERT_FALSE(pv.empty()) << go << ": " << line;
            pvFirst = pv[0];
        }
        EXPECT_EQ(results, 1) << go;
        EXPECT_EQ(lines.back(), "bestmove " + pvFirst) << go;
    }
    quitCleanly();
}

// Each case ends with a go: the first lines of the replies and the last ones up to "bestmove".
TEST(EndToEndScripts, SearchResults) {
    struct Case {
        Lines input;
        Lines head;
        Lines tail;
    };
    const std::string mate = MATE_IN_ONE, castlingMate = CASTLING_MATE;
    const std::string xfenCastlingMate = "4rkr1/4p1p1/8/8/8/8/8/6KR w K - 0 1";
    const std::string chess960 = "setoption name UCI_Chess960 value true";
    const std::string standard = "setoption name UCI_Chess960 value false";
    const std::string opening = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 ";
    const Case cases[] = {
        {{"position fen " + mate, "go depth 3"}, {}, {"bestmove a1a8"}},
        // A rejected FEN keeps the position before it.
        {{"position fen " + mate, "position fen garbage", "go depth 3"}, {"Invalid fen garbage"}, {"bestmove a1a8"}},
        {{"position fen " + mate + " moves a1b1 g8h8 zz b1b8", "go depth 3"},
         {"info string illegal move zz"},
         {"bestmove b1b8"}},
        // A refused Hash size keeps a working table.
        {{"setoption name Hash value 0", "position fen " + mate, "go depth 3"},
         {"Fatal error: unable to allocate memory for transposition table"},
         {"bestmove a1a8"}},
        // Lines ending in a carriage return, as interfaces on Windows send them.
        {{"position fen " + mate + " moves a1b1 g8h8\r", "go depth 3\r"}, {}, {"bestmove b1b8"}},
        // A Ctrl-Z byte is a line like any other, not the end of input as a text-mode read has it.
        {{"position fen " + mate, "\x1a", "\x1a go depth 1", "go depth 3"}, {}, {"bestmove a1a8"}},
        // Tabs separate tokens as blanks do, in every command.
        {{"position\tfen\t6k1/5ppp/8/8/8/8/8/R5K1\tw - -\t0 1 \tmoves\t a1b1\tg8h8", "go\tdepth\t3"},
         {},
         {"bestmove b1b8"}},
        {{"setoption\tname\tHash\tvalue\t0", "position fen " + mate, "go\tdepth 3"},
         {"Fatal error: unable to allocate memory for transposition table"},
         {"bestmove a1a8"}},
        // Option names are compared without case; the name echoed keeps the case it came in.
        {{"setoption name syzygyprobedepth value 3", "setoption name THREADS value 129", "setoption name hash value 0",
          "setoption name NoSuch value 1", "position fen " + mate, "go depth 3"},
         {"Unable set threads value. Make sure number is correct",
          "Fatal error: unable to allocate memory for transposition table", "Unknown option NoSuch"},
         {"bestmove a1a8"}},
        {{"position fen " + std::string(STALEMATE), "go depth 3"}, {}, {"1/2-1/2 {Stalemate}", "", "bestmove (none)"}},
        {{"position fen " + mate + " moves a1a8", "go depth 3"}, {}, {"1-0 {White mates}", "", "bestmove (none)"}},
        // UCI_Chess960, read at the next position: castling is the king taking its own rook.
        {{chess960, "position fen " + castlingMate, "go depth 3"}, {}, {"bestmove g1h1"}},
        {{chess960, "position fen " + xfenCastlingMate, "go depth 3"}, {}, {"bestmove g1h1"}},
        {{chess960, "position fen " + castlingMate + " moves g1h1", "go depth 3"},
         {},
         {"1-0 {White mates}", "", "bestmove (none)"}},
        {{chess960, "position fen " + castlingMate + " moves O-O", "go depth 3"},
         {},
         {"1-0 {White mates}", "", "bestmove (none)"}},
        {{chess960, "ucinewgame", "position fen " + castlingMate, "go depth 3"}, {}, {"bestmove g1h1"}},
        {{"setoption name uci_chess960 value TRUE", "position fen " + castlingMate, "go depth 3"}, {}, {"bestmove g1h1"}},
        {{chess960, "setoption name UCI_Chess960 value maybe", "position fen " + castlingMate, "go depth 3"},
         {"info string UCI_Chess960 takes true or false"},
         {"bestmove g1h1"}},
        // Without the option a rook's file is no castling letter, and the position before stays.
        {{"position fen " + mate, "position fen " + castlingMate, "go depth 3"},
         {"Invalid fen " + castlingMate},
         {"bestmove a1a8"}},
        {{chess960, standard, "position fen " + mate, "position fen " + castlingMate, "go depth 3"},
         {"Invalid fen " + castlingMate},
         {"bestmove a1a8"}},
        // The standard start in both modes, each with its own castling text; SAN in both.
        {{chess960, opening + "e1h1 zz", "go depth 1"}, {"info string illegal move zz"}, {}},
        {{chess960, opening + "e1g1", "go depth 1"}, {"info string illegal move e1g1"}, {}},
        {{opening + "e1h1", "go depth 1"}, {"info string illegal move e1h1"}, {}},
        {{opening + "O-O zz", "go depth 1"}, {"info string illegal move zz"}, {}},
        {{chess960, opening + "O-O zz", "go depth 1"}, {"info string illegal move zz"}, {}},
    };
    for (const Case& c : cases) {
        EngineProcess engine;
        ASSERT_TRUE(readBanner(engine));
        engine.sendAll(c.input);
        Lines got = engine.readUntil("bestmove");
        ASSERT_GE(got.size(), c.head.size() + c.tail.size());
        EXPECT_EQ(Lines(got.begin(), got.begin() + static_cast<long>(c.head.size())), c.head) << c.input[0];
        EXPECT_EQ(Lines(got.end() - static_cast<long>(c.tail.size()), got.end()), c.tail) << c.input[0];
        engine.send("isready");
        EXPECT_EQ(engine.readUntil("readyok"), Lines{"readyok"});
        engine.send("quit");
        EXPECT_EQ(engine.waitExit(), 0);
    }
}

// A dead position ends the game at once, so the search scores it as a draw wherever it meets
// one: at the root, which is also announced, and after a capture that leaves one.
TEST(EndToEndScripts, DeadPositionsScoreAsDraws) {
    struct Case {
        const char* fen;
        bool announced;
        const char* best;  // nullptr: any move
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/2B1K3 w - - 0 1", true, nullptr},
        {"8/8/8/4k3/8/8/8/2N1K3 b - - 0 1", true, nullptr},
        {"5b2/8/8/4k3/8/8/8/2B1K3 w - - 0 1", true, nullptr},
        {"8/8/8/4k3/8/8/6b1/K6R b - - 0 1", false, "bestmove g2h1"},
    };
    for (const Case& c : cases) {
        EngineProcess engine;
        ASSERT_TRUE(readBanner(engine));
        engine.sendAll({std::string("position fen ") + c.fen, "go depth 6"});
        Lines got = engine.readUntil("bestmove");
        ASSERT_GE(got.size(), 2u) << c.fen;
        EXPECT_EQ(got[0] == "1/2-1/2 {Insufficient material}", c.announced) << c.fen;
        int iterations = 0;
        for (const std::string& line : got) {
            if (line.find(" score ") == std::string::npos) continue;
            iterations++;
            EXPECT_NE(line.find(" score cp 0 "), std::string::npos) << c.fen << ": " << line;
        }
        EXPECT_GE(iterations, 6) << c.fen;
        if (c.best) {
            EXPECT_EQ(got.back(), c.best) << c.fen;
        }
        engine.send("quit");
        EXPECT_EQ(engine.waitExit(), 0);
    }
}

// In Chess960 the lines of each iteration write castling as the bestmove does.
TEST_F(EndToEnd, Chess960LinesWriteCastlingAsTheKingTakingItsRook) {
    engine.sendAll({"setoption name UCI_Chess960 value true", "position fen " + std::string(CASTLING_MATE), "go depth 3"});
    const Lines lines = engine.readUntil("bestmove ");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove g1h1");
    int iterations = 0;
    for (const std::string& line : lines) {
        if (line.rfind("info depth", 0) != 0 || line.find(" pv ") == std::string::npos) continue;
        iterations++;
        EXPECT_NE(line.find(" pv g1h1"), std::string::npos) << line;
    }
    EXPECT_GE(iterations, 1);
    quitCleanly();
}

// However a search ends, exactly one "bestmove" comes for each go, and "readyok" after it.
TEST_F(EndToEnd, EndingSearches) {
    struct Case {
        Lines input;
        int searches;
    };
    const Case cases[] = {
        {{"go infinite"}, 1},
        {{"go infinite", "stop"}, 1},
        {{"go infinite", "go infinite"}, 2},
        {{"go infinite", "position startpos moves e2e4", "go depth 2"}, 2},
        {{"go infinite", "setoption name Threads value 2", "ucinewgame", "go infinite", "stop"}, 2},
        {{"go", "go nodes 2000", "go movetime 100", "go wtime 500 btime 500"}, 4},
        {{"setoption name Threads value 3", "go infinite", "stop", "go depth 4"}, 2},
        // Negative clock values read as 0 and give a quick move rather than days of search.
        {{"go wtime -1000 btime -1000 winc -5"}, 1},
    };
    for (const Case& c : cases) {
        EngineProcess engine;
        ASSERT_TRUE(readBanner(engine));
        engine.sendAll(c.input);
        engine.send("isready");
        Lines got = engine.readUntil("readyok");
        int bestmoves = 0;
        for (const std::string& line : got) {
            if (!startsWith(line, "bestmove ")) continue;
            bestmoves++;
            EXPECT_TRUE(isMoveText(line.substr(9))) << line;
        }
        EXPECT_EQ(bestmoves, c.searches) << c.input[0] << " ... " << c.input.back();
        engine.send("quit");
        EXPECT_EQ(engine.waitExit(), 0);
    }

    // A stop during the search, once it is well under way.
    engine.send("go infinite");
    engine.readUntil("info depth 3 ");
    engine.send("stop");
    Lines rest = engine.readUntil("bestmove ");
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(isMoveText(rest.back().substr(9))) << rest.back();
    engine.send("isready");
    EXPECT_EQ(engine.readUntil("readyok"), Lines{"readyok"});
    quitCleanly();
}

// A long search names each root move it starts once 2 s have passed, and its speed at the
// end of every iteration once 5 s have passed.
TEST_F(EndToEnd, ProgressAndSpeedLines) {
    engine.sendAll({"position startpos", "go infinite"});
    const std::regex progress("info depth [0-9]+ currmove ([a-h][1-8]){2} currmovenumber ([0-9]+)");
    const std::regex speed("info depth [0-9]+ time ([0-9]+) nodes ([0-9]+) nps ([0-9]+)");
    int progressLines = 0;
    std::smatch m;
    std::string line;
    for (;;) {
        ASSERT_TRUE(engine.readLine(line, 120000)) << "no speed line";
        if (startsWith(line, "info depth ") && line.find(" currmove ") != std::string::npos) {
            ASSERT_TRUE(std::regex_match(line, m, progress)) << line;
            const int number = std::stoi(m[2]);
            EXPECT_TRUE(number >= 1 && number <= 20) << line;
            progressLines++;
        } else if (line.find(" nps ") != std::string::npos) {
            ASSERT_TRUE(std::regex_match(line, m, speed)) << line;
            const uint64_t time = std::stoull(m[1]), nodes = std::stoull(m[2]);
            EXPECT_GT(time, 5000u) << line;
            EXPECT_EQ(std::stoull(m[3]), nodes * 1000 / time) << line;
            break;
        }
    }
    EXPECT_GT(progressLines, 0);
    engine.send("stop");
    engine.readUntil("bestmove ");
    quitCleanly();
}

TEST_F(EndToEnd, QuitDuringSearch) {
    engine.sendAll({"setoption name Threads value 2", "go infinite"});
    engine.readUntil("info depth 2 ");
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
    for (const std::string& line : engine.readToEnd()) EXPECT_FALSE(startsWith(line, "bestmove")) << line;
}

// Nothing follows quit, not even a line the search was writing as quit arrived. On Windows a
// quit sent the moment a quick answer came once made that answer come a second time: the
// line was written again as the process ended, its flush cut short.
TEST(EndToEndInput, NothingAfterQuit) {
    std::vector<Lines> setups = {
        {"setoption name Threads value 2", "position fen R6k/8/5K2/8/8/8/8/8 b - - 0 1"},
    };
    // A root the tables decide is answered at once too.
    if (std::filesystem::exists(sharedDir() + "/syzygy/KRvK.rtbw"))
        setups.push_back({"setoption name Threads value 2", "setoption name SyzygyPath value " + sharedDir() + "/syzygy",
                          "position fen 8/8/8/4k3/8/8/2K5/R7 w - - 0 1"});
    constexpr int RUNS = 10;  // the race was seen in about one run in eight
    for (const Lines& setup : setups) {
        for (int run = 0; run < RUNS; run++) {
            EngineProcess engine;
            ASSERT_TRUE(readBanner(engine));
            engine.sendAll(setup);
            engine.send("go wtime 1000 btime 1000");
            Lines got = engine.readUntil("bestmove ");
            engine.send("quit");
            EXPECT_EQ(engine.readToEnd(), Lines{}) << setup.back() << ", run " << run;
            EXPECT_EQ(engine.waitExit(), 0);
        }
    }
}

// The end of input ends the program with status 0, but a search still running gives its
// answer first: one with a limit runs to it, an endless one is stopped.
TEST(EndToEndInput, EndOfInputAnswersTheSearchThenEnds) {
    struct Case {
        Lines input;
        bool answers;
        const char* lastDepth;  // the depth the search must finish, or nullptr
        // Sent once the answer has been read: isready stops a search it meets, so a line sent
        // with the go could cut it short on a slow build.
        Lines afterAnswer = {};
    };
    const Case cases[] = {
        {{}, false, nullptr},
        {{"uci"}, false, nullptr},
        {{"position startpos", "go depth 9"}, true, "9"},
        {{"setoption name Threads value 3", "position startpos", "go depth 9"}, true, "9"},
        {{"go nodes 20000"}, true, nullptr},
        {{"go movetime 300"}, true, nullptr},
        {{"go wtime 2000 btime 2000"}, true, nullptr},
        {{"go infinite"}, true, nullptr},
        {{"setoption name Threads value 2", "go infinite"}, true, nullptr},
        // A single legal move, which an endless search holds back until it is stopped.
        {{"position fen R6k/8/5K2/8/8/8/8/8 b - - 0 1", "go infinite"}, true, nullptr},
        // The answer came before the end of input: nothing more.
        {{"go depth 1"}, true, "1", {"isready"}},
    };
    for (const Case& c : cases) {
        EngineProcess engine;
        ASSERT_TRUE(engine.started());
        engine.sendAll(c.input);
        Lines out;
        if (!c.afterAnswer.empty()) {
            out = engine.readUntil("bestmove ");
            engine.sendAll(c.afterAnswer);
        }
        engine.closeInput();
        const std::string what = c.input.empty() ? "no input" : c.input.back();
        EXPECT_EQ(engine.waitExit(), 0) << what;
        const Lines rest = engine.readToEnd();
        out.insert(out.end(), rest.begin(), rest.end());
        ASSERT_FALSE(out.empty()) << what;
        EXPECT_EQ(out[0], BANNER);
        int answers = 0;
        std::string lastInfo;
        for (const std::string& line : out) {
            answers += startsWith(line, "bestmove ");
            if (startsWith(line, "info depth ") && line.find(" pv ") != std::string::npos) lastInfo = line;
        }
        EXPECT_EQ(answers, c.answers ? 1 : 0) << what;
        if (c.answers) {
            const std::string& last = out.back() == "readyok" ? out[out.size() - 2] : out.back();
            EXPECT_TRUE(startsWith(last, "bestmove ") && isMoveText(last.substr(9))) << what << ": " << last;
        }
        if (c.lastDepth) {
            EXPECT_TRUE(startsWith(lastInfo, std::string("info depth ") + c.lastDepth + " ")) << what;
        }
    }
}

// A GUI that goes away stops reading the output. The first line the program then fails to
// write ends it as quit does, with status 0, at once: whatever it was doing, whether or not
// its input ends too, and without the grace a search with a limit has at the end of input.
TEST(EndToEndInput, OutputNobodyReadsEndsTheProgram) {
    struct Case {
        Lines before;         // sent, then the output read up to `shown`
        const char* shown;
        Lines after = {};     // sent once the output is closed
        bool inputEnds = false;
    };
    const Case cases[] = {
        {{"go infinite"}, "info depth 2 "},
        {{"go infinite"}, "info depth 2 ", {}, true},
        {{"setoption name Threads value 3", "go infinite"}, "info depth 2 "},
        {{"go ponder"}, "info depth 2 ", {}, true},
        {{"position startpos", "go depth 200"}, "info depth 2 ", {}, true},
        {{"setoption name Threads value 2", "go nodes 4000000000"}, "info depth 2 ", {}, true},
        {{"go wtime 2000000000 btime 2000000000"}, "info depth 2 "},
        // Idle: the next answer is the write that fails.
        {{"isready"}, "readyok", {"isready"}},
        {{"uci"}, "uciok", {"position startpos", "go depth 1"}},
    };
    for (const Case& c : cases) {
        const std::string what = c.before.back() + (c.inputEnds ? ", then the end of input" : "");
        EngineProcess engine;
        ASSERT_TRUE(readBanner(engine));
        engine.sendAll(c.before);
        const Lines shown = engine.readUntil(c.shown);
        ASSERT_FALSE(shown.empty()) << what;
        ASSERT_TRUE(startsWith(shown.back(), c.shown)) << what;
        engine.closeOutput();
        engine.sendAll(c.after);
        if (c.inputEnds) engine.closeInput();
        EXPECT_EQ(engine.waitExit(), 0) << what;
    }
}

// At the end of input a search whose limit lies hours away (depth 200, four billion nodes, a
// clock of three weeks) is stopped once the grace has passed, 2 s in this build of the program
// instead of 60 s, and answered; then the program ends. It is not cut short before the grace.
TEST(EndToEndInput, EndOfInputStopsASearchPastTheGrace) {
    const std::string program = programPath("vexa-short-grace");
    ASSERT_TRUE(std::filesystem::exists(program)) << program << " is not built";
    const Lines cases[] = {
        {"position startpos", "go depth 200"},
        {"go nodes 4000000000"},
        {"go wtime 2000000000 btime 2000000000"},
        {"setoption name Threads value 2", "go depth 200"},
    };
    for (const Lines& input : cases) {
        EngineProcess engine(0, program);
        ASSERT_TRUE(readBanner(engine));
        engine.sendAll(input);
        const auto ended = std::chrono::steady_clock::now();
        engine.closeInput();
        const Lines out = engine.readToEndWithin(VEXA_SHORT_GRACE_MS + TIMEOUT_MS);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended);
        EXPECT_EQ(engine.waitExit(), 0) << input.back();
        int answers = 0;
        for (const std::string& line : out) answers += startsWith(line, "bestmove ");
        EXPECT_EQ(answers, 1) << input.back();
        ASSERT_FALSE(out.empty()) << input.back();
        EXPECT_TRUE(startsWith(out.back(), "bestmove ") && isMoveText(out.back().substr(9))) << input.back() << ": " << out.back();
        EXPECT_GE(took.count(), VEXA_SHORT_GRACE_MS) << input.back();
    }
}

// Tuning where there is nothing to tune: one line, then the commands are read again.
TEST(EndToEndTune, NothingToTuneReturnsToTheCommands) {
    namespace fs = std::filesystem;
    struct Case {
        const char* contents;  // nullptr: no training file
        const char* message;
        bool folderInTheWay = false;  // a folder named vexa.txt
    };
    const Case cases[] = {
        {nullptr, "Cannot read games.fen: nothing to tune"},
        {"", "No usable position in games.fen: nothing to tune"},
        {"? 8/8/8/8/8/8/8/8 w - - 0 1\n1 K7\n", "No usable position in games.fen: nothing to tune"},
        {"= rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n", "Cannot write vexa.txt (it is a folder): nothing to tune", true},
    };
    const fs::path home = fs::current_path();
    const fs::path dir = makeTempDirectory("vexa-tune-");
    ASSERT_FALSE(dir.empty());
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        if (c.contents) std::ofstream(dir / "games.fen") << c.contents;
        if (c.folderInTheWay) fs::create_directory(dir / "vexa.txt");
        // The program works in the directory it starts in.
        fs::current_path(dir);
        EngineProcess engine(0, PROGRAM);
        fs::current_path(home);
        ASSERT_TRUE(readBanner(engine));
        engine.sendAll({"tune", "isready", "position fen " + std::string(MATE_IN_ONE), "go depth 2"});
        EXPECT_EQ(engine.readUntil("readyok"), (Lines{c.message, "readyok"}));
        EXPECT_EQ(engine.readUntil("bestmove ").back(), "bestmove a1a8");
        engine.send("quit");
        EXPECT_EQ(engine.readToEnd(), Lines{});
        EXPECT_EQ(engine.waitExit(), 0);
        int files = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            files += entry.path().filename() != "games.fen" && !fs::is_directory(entry.path());
        EXPECT_EQ(files, 0) << "the tuner wrote into the directory";
    }
    fs::remove_all(dir);
}

}  // namespace
