// The position, option and new-game handlers, run directly on an Engine.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/makemove.h"
#include "board/notation.h"
#include "platform/largepages.h"
#include "search/engine.h"
#include "search/tt.h"
#include "search/workers.h"
#include "testutil.h"
#include "uci/commands.h"
#include "uci/options.h"
#include "uci/tokens.h"

namespace {

const char* const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q2/PPPBBPPP/R3K2R w KQkq - 0 1";

// One Engine serves the whole suite, so its position, history and workers pass from one test to
// the next; the transposition table and EngineSettings are shared in the same way. A test that
// adds workers must remove them again, since others expect workerCount to be 0. The table alone is
// allocated anew before each test.
class Commands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine = new Engine(); }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }
    // 65536 entries, the size that Hash value 1 gives in OptionValues. A failed ASSERT in SetUp
    // keeps the test body from running without a table.
    void SetUp() override { ASSERT_TRUE(AllocateTT(1 << 16)); }

    // Runs one handler on a line and returns what it printed.
    template <class Handler>
    std::string run(Handler handler, const std::string& line) {
        ::testing::internal::CaptureStdout();
        handler(*engine, splitTokens(line, " "));
        return ::testing::internal::GetCapturedStdout();
    }
    std::string position(const std::string& line) { return run(PositionCommand, line); }
    // Does not go through run, because this handler takes the unsplit line instead of tokens.
    std::string setoption(const std::string& line) {
        ::testing::internal::CaptureStdout();
        SetOptionCommand(*engine, line);
        return ::testing::internal::GetCapturedStdout();
    }

    // The position a FEN and moves lead to, made with the board's own operations.
    static std::unique_ptr<Position> expected(const std::string& fen, const std::vector<std::string>& moves) {
        // Built without the command handler, so a mistake in its parsing cannot appear on both
        // sides of the comparison. The moves must be legal one after another from the FEN; one
        // that is not fails here under its own text.
        auto pos = newPosition(fen);
        for (const std::string& text : moves) {
            Move m = parseMove(text, *pos);
            EXPECT_NE(m, MOVE_NONE) << text;
            EXPECT_TRUE(makeMove(*pos, m)) << text;
        }
        return pos;
    }

    // Compares keys and counters instead of boards. fifty and undoCount catch what a matching key
    // may not: a handler that reaches the right squares but loses the moves that led there.
    static void expectPosition(const Position& want, const std::string& context) {
        const Position& got = engine->position;
        EXPECT_EQ(positionKey(got), positionKey(want)) << context;
        EXPECT_EQ(got.sideToMove, want.sideToMove) << context;
        EXPECT_EQ(got.fifty, want.fifty) << context;
        EXPECT_EQ(got.undoCount, want.undoCount) << context;
        EXPECT_EQ(got.pawnKey, want.pawnKey) << context;
    }

    static Engine* engine;
};

Engine* Commands::engine = nullptr;

TEST_F(Commands, PositionLines) {
    struct Case {
        std::string line;
        std::string fen;  // where the line leads, with the moves below
        std::vector<std::string> moves;
        std::string output;
    };
    const std::string kiwi = KIWIPETE;
    // The list of moves in each row holds what must have been played, not what the line asks for.
    // In the row with zz, e8c8 would be legal after e1g1, as an earlier row shows, yet it stays
    // unplayed because reading stops at the bad move. In the last row the rook on f2 attacks f1,
    // the square the king would cross, while e1 and g1 are not attacked.
    const std::vector<Case> cases = {
        {"position startpos", START_FEN, {}, ""},
        {"position startpos moves", START_FEN, {}, ""},
        {"position startpos moves e2e4 e7e5 g1f3", START_FEN, {"e2e4", "e7e5", "g1f3"}, ""},
        {"position startpos foo bar moves d2d4 d7d5", START_FEN, {"d2d4", "d7d5"}, ""},
        {"position fen " + kiwi, kiwi, {}, ""},
        {"position fen " + kiwi + " moves e1g1 e8c8 d5e6", kiwi, {"e1g1", "e8c8", "d5e6"}, ""},
        {"position fen " + kiwi + " moves", kiwi, {}, ""},
        // The moves before a bad one stay made; the rest of the line is dropped.
        {"position startpos moves e2e4 e7e5 e2e5 g1f3", START_FEN, {"e2e4", "e7e5"},
         "info string illegal move e2e5\n"},
        {"position fen " + kiwi + " moves e1g1 zz e8c8", kiwi, {"e1g1"}, "info string illegal move zz\n"},
        // Castling through an attacked square names no legal move.
        {"position fen r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1 moves e1g1", "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1",
         {}, "info string illegal move e1g1\n"},
    };
    for (const Case& c : cases) {
        // Each row begins from the initial position, so nothing left by the row before can decide
        // its result.
        setStartPosition(engine->position);
        EXPECT_EQ(position(c.line), c.output) << c.line;
        expectPosition(*expected(c.fen, c.moves), c.line);
    }
}

TEST_F(Commands, RejectedPositionLinesKeepThePosition) {
    struct Case {
        std::string line;
        std::string output;
    };
    // An unknown word after position is passed over in silence, and Startpos is such a word
    // because case counts. A bad FEN is echoed up to the word moves, so garbage w - - 0 1 appears
    // without a1a8; with no FEN at all the message ends in its blank. An empty board reads as a
    // FEN but is refused, having no kings.
    const Case cases[] = {
        {"position", "Fatal error: invalid parameters for position command\n"},
        {"position foo moves e2e4", ""},
        {"position Startpos", ""},
        {"position fen garbage", "Invalid fen garbage\n"},
        {"position fen garbage w - - 0 1 moves a1a8", "Invalid fen garbage w - - 0 1\n"},
        {"position fen", "Invalid fen \n"},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "Invalid fen 8/8/8/8/8/8/8/8 w - - 0 1\n"},
    };
    // Two king moves are played on top of the FEN so that the position has a history. A handler
    // that kept the board but cleared the moves would differ in undoCount.
    auto previous = expected(MATE_IN_ONE, {"g1h1", "g8h8"});
    const std::string setUp = std::string("position fen ") + MATE_IN_ONE + " moves g1h1 g8h8";
    for (const Case& c : cases) {
        // Sent again before each rejected line, so a row that damages the position cannot make the
        // rows after it fail too.
        EXPECT_EQ(position(setUp), "");
        EXPECT_EQ(position(c.line), c.output) << c.line;
        expectPosition(*previous, c.line);
    }
}

TEST_F(Commands, LongGameKeepsRoomForTheSearch) {
    // Thousands of reversible moves, then a pawn move and more shuffling: the stack is cut back
    // but repetitions since the last pawn move are still seen.
    std::string line = "position startpos moves";
    // Four moves that bring both knights out and home again, so the same position returns after
    // every round and each round adds four reversible moves.
    const char* shuffle = " g1f3 g8f6 f3g1 f6g8";
    for (int i = 0; i < 1500; i++) line += shuffle;
    line += " e2e4 e7e5";
    for (int i = 0; i < 300; i++) line += shuffle;
    // The game has 6000 reversible moves, then e2e4 e7e5, then 1200 more. All of them must be
    // accepted without a message, although the stack cannot keep them all.
    EXPECT_EQ(position(line), "");
    const Position& pos = engine->position;
    // SEARCH_UNDO_RESERVE entries must stay free, because the search pushes its own moves on the
    // same stack above those of the game.
    EXPECT_LE(pos.undoCount, UNDO_CAPACITY - SEARCH_UNDO_RESERVE);
    EXPECT_GT(pos.undoCount, 0);
    // One round of the shuffle follows the pawn moves so that no en passant right from e7e5 is
    // left in the expected position. Only the key is compared, since this short game has other
    // counters than the long one.
    auto want = expected(START_FEN, {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(positionKey(pos), positionKey(*want));
    EXPECT_GE(repetitionCount(pos), 3);
    // 300 rounds of four moves since e7e5. The counter comes from the moves played and is not
    // shortened when the stack is cut, nor held at 100.
    EXPECT_EQ(pos.fifty, 1200);

    // Without any irreversible move to cut at, the oldest entries go.
    line = "position startpos moves";
    // 2000 rounds make 8000 moves with no pawn move or capture among them, so each earlier
    // position could still matter for repetition and some must be given up all the same.
    for (int i = 0; i < 2000; i++) line += shuffle;
    EXPECT_EQ(position(line), "");
    EXPECT_LE(pos.undoCount, UNDO_CAPACITY - SEARCH_UNDO_RESERVE);
    // Whole rounds end where they began, so the key must be that of the initial position. The
    // repetitions below are found among the entries that were kept.
    EXPECT_EQ(positionKey(pos), positionKey(*newPosition()));
    EXPECT_GE(repetitionCount(pos), 3);
}

TEST_F(Commands, OptionMessages) {
    struct Case {
        std::string line;
        std::string output;
    };
    // 99999999999 does not fit in 32 bits; it must be refused as too large and not wrap round to
    // some acceptable size. The last two rows are accepted and print nothing, but they too must
    // leave table and workers alone.
    const Case cases[] = {
        {"setoption name Foo value 1", "Unknown option Foo\n"},
        // Names are compared without case.
        {"setoption name hash value 0", "Fatal error: unable to allocate memory for transposition table\n"},
        {"setoption name THREADS value 0", "Unable set threads value. Make sure number is correct\n"},
        {"setoption name Hash", "Fatal error: invalid parameters for setoption command\n"},
        {"setoption name Hash value", "Fatal error: invalid parameters for setoption command\n"},
        {"setoption a Hash b 16", "Fatal error: invalid parameters for setoption command\n"},
        {"setoption name Threads value 129", "Unable set threads value. Make sure number is correct\n"},
        {"setoption name Threads value 0", "Unable set threads value. Make sure number is correct\n"},
        {"setoption name Threads value -3", "Unable set threads value. Make sure number is correct\n"},
        {"setoption name Threads value lots", "Unable set threads value. Make sure number is correct\n"},
        {"setoption name Hash value 0", "Fatal error: unable to allocate memory for transposition table\n"},
        {"setoption name Hash value -1", "Fatal error: unable to allocate memory for transposition table\n"},
        {"setoption name Hash value 131073", "Fatal error: unable to allocate memory for transposition table\n"},
        {"setoption name Hash value 99999999999", "Fatal error: unable to allocate memory for transposition table\n"},
        {"setoption name SyzygyPath value <empty>", ""},
        {"setoption name SyzygyProbeDepth value 5", ""},
    };
    for (const Case& c : cases) {
        // Taken before each line and not once for the test, so a change is blamed on the line that
        // made it.
        const int64_t entries = TT.entryCount;
        const uint32_t workers = engine->workerCount;
        EXPECT_EQ(setoption(c.line), c.output) << c.line;
        // None of these changes the table or the workers.
        EXPECT_EQ(TT.entryCount, entries) << c.line;
        EXPECT_NE(TT.entries, nullptr) << c.line;
        EXPECT_EQ(engine->workerCount, workers) << c.line;
    }
}

TEST_F(Commands, OptionLinesOfTheWrongShapeChangeNothing) {
    // Each line would change an option if it were read: "name" and "value" must both be
    // where they belong, spelt exactly.
    const char* const lines[] = {
        "setoption name Threads valu 0",   "setoption name Threads valu 4",  "setoption name Threads Value 4",
        "setoption nam Threads value 4",   "setoption x Threads value 4",    "setoption name Hash x 3",
        "setoption x Hash value 2",        "setoption Name Hash Value 2",    "setoption value Hash name 2",
        "setoption name Hash values 2",    "setoption name Hash value",      "setoption name Threads",
        "setoption name SyzygyProbeDepth valu 9",
    };
    ASSERT_TRUE(AllocateTT(1 << 16));
    // These starting values differ from what the lines ask for, so a line that took effect would
    // show. Threads 1 means no extra workers where value 4 would make three, the probe depth is 1
    // where the last line names 9, and Hash value 2 would double the 65536 entries.
    EXPECT_EQ(setoption("setoption name Threads value 1"), "");
    EXPECT_EQ(setoption("setoption name SyzygyProbeDepth value 1"), "");
    for (const char* line : lines) {
        EXPECT_EQ(setoption(line), "Fatal error: invalid parameters for setoption command\n") << line;
        EXPECT_EQ(TT.entryCount, 1 << 16) << line;
        EXPECT_EQ(engine->workerCount, 0u) << line;
        EXPECT_EQ(EngineSettings.syzygyProbeDepth, 1) << line;
    }
}

TEST_F(Commands, OptionValues) {
    struct Case {
        std::string line;
        int64_t entries;
    };
    // Later tokens are ignored, and so are extra blanks.
    const Case hashes[] = {
        {"setoption name Hash value 64", 4194304},
        {"setoption  name Hash   value 2 ", 131072},
        {"setoption name Hash value 1 extra words", 65536},
    };
    // One MiB holds 65536 entries, so 64 gives 64 * 65536 = 4194304 and 2 gives 131072.
    for (const Case& c : hashes) {
        EXPECT_EQ(setoption(c.line), "") << c.line;
        EXPECT_EQ(TT.entryCount, c.entries) << c.line;
    }
    // A refused size leaves the last good table in place.
    EXPECT_EQ(setoption("setoption name Hash value 16"), "");
    // The address is kept as well as the size: a handler that freed the table and allocated an
    // equal one after the refusal would have lost its contents.
    TTEntry* table = TT.entries;
    setoption("setoption name Hash value 0");
    EXPECT_EQ(TT.entries, table);
    EXPECT_EQ(TT.entryCount, 16 * 65536);

    // The option counts the main thread too, so 4 threads are 3 workers and 1 thread is none. The
    // refused 129 below must leave the 3 in place.
    EXPECT_EQ(setoption("setoption name Threads value 4"), "");
    EXPECT_EQ(engine->workerCount, 3u);
    EXPECT_EQ(engine->workers.size(), 3u);
    setoption("setoption name Threads value 129");
    EXPECT_EQ(engine->workerCount, 3u);
    // Besides checking that workers can be removed, this returns the shared engine to the state in
    // which other tests expect it.
    EXPECT_EQ(setoption("setoption name Threads value 1"), "");
    EXPECT_EQ(engine->workerCount, 0u);
    EXPECT_TRUE(engine->workers.empty());

    const std::pair<const char*, int> depths[] = {
        {"setoption name SyzygyProbeDepth value 7", 7},
        {"setoption name SyzygyProbeDepth value -12", -12},
        {"setoption name SyzygyProbeDepth value 100000", 100000},
        {"setoption name SyzygyProbeDepth value 1", 1},
    };
    for (const auto& [line, depth] : depths) {
        EXPECT_EQ(setoption(line), "") << line;
        EXPECT_EQ(EngineSettings.syzygyProbeDepth, depth) << line;
    }
}

// Each row's rule for a value outside its range, and the one field of the settings its value
// goes to. Every case starts from settings where no field holds its default, so that a value
// that is refused, or lands in the wrong field, shows.
TEST_F(Commands, OptionRulesStoreTheValueOrRefuseIt) {
    // 42 is not stored by any row below, so a number that should have been replaced but was not
    // cannot pass for the right one.
    Settings marked;
    marked.syzygyProbeDepth = 42;
    marked.multiPv = 42;
    marked.ponder = true;
    marked.moveOverhead = 42;
    marked.chess960 = true;
    struct Case {
        std::string line;
        std::string output;
        // The field the line sets, and to what; none: nothing in the settings changes.
        int32_t Settings::*number;
        // Pointers to members let a row name the field it expects to change. At most one of number
        // and flag is set in a row; both are null where the line is refused. For a flag, stored is
        // 1 or 0.
        bool Settings::*flag;
        int32_t stored;
    };
    const std::string threadsRefused = "Unable set threads value. Make sure number is correct\n";
    const std::string chess960Refused = "info string UCI_Chess960 takes true or false\n";
    const std::string ttRefused = std::string(TT_FAILURE) + "\n";
    // The same bad text is treated by the option's own rule: x becomes 0 and then the minimum 1
    // for MultiPV, but is refused for Threads. In the same way maybe turns Ponder off and is
    // refused by UCI_Chess960. 99999999999 must end at the maximum 256, not at whatever its low
    // bits give.
    const Case cases[] = {
        // The nearest end of the range; a text that is no number reads as 0.
        {"setoption name MultiPV value 0", "", &Settings::multiPv, nullptr, 1},
        {"setoption name MultiPV value -3", "", &Settings::multiPv, nullptr, 1},
        {"setoption name MultiPV value x", "", &Settings::multiPv, nullptr, 1},
        {"setoption name MultiPV value 7", "", &Settings::multiPv, nullptr, 7},
        {"setoption name MultiPV value 256", "", &Settings::multiPv, nullptr, 256},
        {"setoption name MultiPV value 257", "", &Settings::multiPv, nullptr, 256},
        {"setoption name multipv value 99999999999", "", &Settings::multiPv, nullptr, 256},
        {"setoption name Move Overhead value -1", "", &Settings::moveOverhead, nullptr, 0},
        {"setoption name Move Overhead value 0", "", &Settings::moveOverhead, nullptr, 0},
        {"setoption name Move Overhead value 250", "", &Settings::moveOverhead, nullptr, 250},
        {"setoption name move overhead value 6000", "", &Settings::moveOverhead, nullptr, 5000},
        // Stored as given, whatever the announced range.
        {"setoption name SyzygyProbeDepth value 0", "", &Settings::syzygyProbeDepth, nullptr, 0},
        {"setoption name SyzygyProbeDepth value -12", "", &Settings::syzygyProbeDepth, nullptr, -12},
        {"setoption name SyzygyProbeDepth value 7", "", &Settings::syzygyProbeDepth, nullptr, 7},
        {"setoption name SyzygyProbeDepth value 500", "", &Settings::syzygyProbeDepth, nullptr, 500},
        // Ponder is true for "true" in any case and false for any other word.
        {"setoption name Ponder value true", "", nullptr, &Settings::ponder, 1},
        {"setoption name Ponder value TRUE", "", nullptr, &Settings::ponder, 1},
        {"setoption name Ponder value false", "", nullptr, &Settings::ponder, 0},
        {"setoption name Ponder value maybe", "", nullptr, &Settings::ponder, 0},
        {"setoption name Ponder value 1", "", nullptr, &Settings::ponder, 0},
        // UCI_Chess960 takes true or false in any case and refuses any other word.
        {"setoption name UCI_Chess960 value true", "", nullptr, &Settings::chess960, 1},
        {"setoption name UCI_Chess960 value FALSE", "", nullptr, &Settings::chess960, 0},
        {"setoption name UCI_Chess960 value maybe", chess960Refused, nullptr, nullptr, 0},
        {"setoption name UCI_Chess960 value 0", chess960Refused, nullptr, nullptr, 0},
        // Refused with the row's message; the options that set something up keep no value here.
        {"setoption name Threads value 0", threadsRefused, nullptr, nullptr, 0},
        {"setoption name Threads value 129", threadsRefused, nullptr, nullptr, 0},
        {"setoption name Threads value x", threadsRefused, nullptr, nullptr, 0},
        {"setoption name Hash value 0", ttRefused, nullptr, nullptr, 0},
        {"setoption name Hash value " + std::to_string(HASH_MAX_MIB + 1), ttRefused, nullptr, nullptr, 0},
        {"setoption name Hash value abc", ttRefused, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        EngineSettings = marked;
        EXPECT_EQ(setoption(c.line), c.output) << c.line;
        // The expected settings are the marked ones with one field replaced. For MultiPV 257
        // multiPv becomes 256 and the other four fields must still hold their marks; for a refused
        // line nothing is replaced.
        Settings want = marked;
        if (c.number != nullptr) want.*c.number = c.stored;
        if (c.flag != nullptr) want.*c.flag = c.stored != 0;
        const Settings& got = EngineSettings;
        EXPECT_EQ(got.syzygyProbeDepth, want.syzygyProbeDepth) << c.line;
        EXPECT_EQ(got.multiPv, want.multiPv) << c.line;
        EXPECT_EQ(got.ponder, want.ponder) << c.line;
        EXPECT_EQ(got.moveOverhead, want.moveOverhead) << c.line;
        EXPECT_EQ(got.chess960, want.chess960) << c.line;
        EXPECT_EQ(engine->workerCount, 0u) << c.line;
    }
    // The settings are global, so the defaults are put back for the tests that run after this one.
    EngineSettings = Settings{};
}

// The uci reply is the table's rows, and the rows announce the constants that the settings
// start from and setoption enforces.
TEST_F(Commands, UciReplyIsPrintedFromTheOptionRows) {
    struct Row {
        const char* name;
        OptionKind kind;
        std::string declaration;  // the reply's text after the name
        // Compared for SPIN rows, and the default for CHECK rows as 0 or 1. The zeros elsewhere
        // are fillers, since the loop below leaves other kinds before it reaches these fields.
        int32_t defaultNumber, min, max;
    };
    auto spin = [](int32_t d, int32_t lo, int32_t hi) {
        return "type spin default " + std::to_string(d) + " min " + std::to_string(lo) + " max " + std::to_string(hi);
    };
    // The order counts: the reply is compared as one text and OptionTable row by row, so an option
    // added or moved in the table needs the same change here.
    const Row rows[] = {
        {"Hash", OptionKind::SPIN, spin(HASH_DEFAULT_MIB, HASH_MIN_MIB, HASH_MAX_MIB), HASH_DEFAULT_MIB, HASH_MIN_MIB,
         HASH_MAX_MIB},
        {"Threads", OptionKind::SPIN, spin(THREADS_DEFAULT, THREADS_MIN, THREADS_MAX), THREADS_DEFAULT, THREADS_MIN,
         THREADS_MAX},
        {"SyzygyPath", OptionKind::STRING, "type string default <empty>", 0, 0, 0},
        {"SyzygyProbeDepth", OptionKind::SPIN,
         spin(SYZYGY_PROBE_DEPTH_DEFAULT, SYZYGY_PROBE_DEPTH_MIN, SYZYGY_PROBE_DEPTH_MAX), SYZYGY_PROBE_DEPTH_DEFAULT,
         SYZYGY_PROBE_DEPTH_MIN, SYZYGY_PROBE_DEPTH_MAX},
        {"MultiPV", OptionKind::SPIN, spin(MULTIPV_DEFAULT, MULTIPV_MIN, MULTIPV_MAX), MULTIPV_DEFAULT, MULTIPV_MIN,
         MULTIPV_MAX},
        {"Ponder", OptionKind::CHECK, "type check default false", PONDER_DEFAULT, 0, 0},
        {"Move Overhead", OptionKind::SPIN, spin(MOVE_OVERHEAD_DEFAULT, MOVE_OVERHEAD_MIN, MOVE_OVERHEAD_MAX),
         MOVE_OVERHEAD_DEFAULT, MOVE_OVERHEAD_MIN, MOVE_OVERHEAD_MAX},
        {"Clear Hash", OptionKind::BUTTON, "type button", 0, 0, 0},
        {"UCI_Chess960", OptionKind::CHECK, "type check default false", CHESS960_DEFAULT, 0, 0},
        {"UCI_ShowWDL", OptionKind::CHECK, "type check default false", SHOW_WDL_DEFAULT, 0, 0},
        {"UCI_LimitStrength", OptionKind::CHECK, "type check default false", LIMIT_STRENGTH_DEFAULT, 0, 0},
        {"UCI_Elo", OptionKind::SPIN, spin(ELO_DEFAULT, ELO_MIN, ELO_MAX), ELO_DEFAULT, ELO_MIN, ELO_MAX},
    };
    std::string want = "id author Tarnwick\n";
    for (const Row& r : rows) want += std::string("option name ") + r.name + " " + r.declaration + "\n";
    want += "uciok\n";
    ::testing::internal::CaptureStdout();
    UciCommand();
    const std::string reply = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reply.starts_with("id name Vexa ")) << reply;
    // The first line was checked by its beginning alone, and all that follows must match exactly.
    // If the reply had no newline, find would give npos, adding 1 would wrap to 0, and the
    // comparison would fail on the whole text.
    EXPECT_EQ(reply.substr(reply.find('\n') + 1), want);

    const auto table = OptionTable();
    // Fatal because the loop takes its count from the table and uses it to index rows; a longer
    // table would read past the end.
    ASSERT_EQ(table.size(), std::size(rows));
    const Settings fresh;
    for (size_t i = 0; i < table.size(); i++) {
        const OptionDefinition& o = table[i];
        const Row& r = rows[i];
        EXPECT_STREQ(o.name, r.name);
        EXPECT_EQ(o.kind, r.kind) << r.name;
        EXPECT_EQ(OptionLine(o), std::string("option name ") + r.name + " " + r.declaration);
        if (r.kind != OptionKind::SPIN && r.kind != OptionKind::CHECK) continue;
        EXPECT_EQ(o.defaultNumber, r.defaultNumber) << r.name;
        if (r.kind == OptionKind::SPIN) {
            EXPECT_EQ(o.min, r.min) << r.name;
            EXPECT_EQ(o.max, r.max) << r.name;
        }
        // The settings start from the default the reply announces.
        if (o.number != nullptr) {
            EXPECT_EQ(fresh.*o.number, r.defaultNumber) << r.name;
        }
        // An option that keeps no value in the settings has neither pointer set, so for it the
        // announced default is compared with the row alone.
        if (o.flag != nullptr) {
            EXPECT_EQ(fresh.*o.flag, r.defaultNumber != 0) << r.name;
        }
    }
}

// With worker threads the clear is shared out; no slot may be left.
TEST_F(Commands, NewGameWithWorkersClearsEverySlot) {
    SetWorkerCount(*engine, 3);
    // 10007 divides evenly by neither three nor four, so a share that is rounded down without
    // giving someone the rest would leave slots uncleared.
    ASSERT_TRUE(AllocateTT(10007));
    // About five stores for each slot, so that the table is well filled. The multiplier is odd,
    // which keeps all 50000 keys different although the product wraps at 64 bits.
    for (uint64_t k = 1; k <= 50000; k++) StoreTT(MOVE_NONE, 25, 5, 0, BOUND_EXACT, k * 0x9E3779B97F4A7C15ULL);
    NewGameCommand(*engine);
    // The slots are read directly instead of probed, because a probe finds just the entry whose
    // key it is given. The check is fatal so that a missed share stops at its first slot and does
    // not print thousands of failures.
    for (int64_t i = 0; i < TT.entryCount; i++)
        ASSERT_EQ(TT.entries[i].data.load(std::memory_order_relaxed), 0u) << "slot " << i;
    // The engine outlives this test, and its three workers would stay with it.
    SetWorkerCount(*engine, 0);
    ASSERT_TRUE(AllocateTT(1 << 16));
}

TEST_F(Commands, NewGameClearsTheTableButKeepsItsSize) {
    ASSERT_TRUE(AllocateTT(4096));
    const uint64_t key = 0x123456789abcdefULL;
    // The store must succeed, or the miss after the new game would prove nothing. The lines below
    // disturb the age, the history and the position as well, so that each later check has
    // something to find if the command forgets it.
    ASSERT_TRUE(StoreTT(MOVE_NONE, 25, 5, 0, BOUND_EXACT, key));
    TT.age = 7;
    engine->history[0][12][28] = 99;
    position("position startpos moves e2e4");

    ::testing::internal::CaptureStdout();
    NewGameCommand(*engine);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    TTHit hit;
    EXPECT_FALSE(ProbeTT(key, 0, hit));
    EXPECT_EQ(TT.age, 0);
    // The table is emptied in place: a new game must not bring back a default size over the one
    // the user chose.
    EXPECT_EQ(TT.entryCount, 4096);
    EXPECT_EQ(engine->history[0][12][28], 0);
    // This compares the counters too, so the e2e4 played above must be gone from the undo stack
    // and not just from the board.
    expectPosition(*newPosition(), "after ucinewgame");
}

}  // namespace
