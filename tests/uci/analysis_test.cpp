// Analysis and match features through the real program, driven as a GUI drives it: MultiPV,
// pondering, searchmoves, go mate, bound lines, the lines of decided roots and the options
// that go with them.
#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "engineprocess.h"
#include "uci/session.h"
#include "search/tablebase.h"

namespace {

const char* const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// Two legal moves only: the black king's steps off the checking rook's file.
const char* const TWO_MOVES = "7k/8/8/8/8/8/8/K6R b - - 0 1";
// One legal move: Kd8.
const char* const ONE_MOVE = "4k3/4R3/4K2B/8/8/8/8/8 b - - 0 1";
// The Lucena position, won for White; five pieces, so the shared tables hold it.
const char* const LUCENA = "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1";

Lines words(const std::string& line) {
    Lines out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The value after `key` in an info line, or "" when the line has no such field.
std::string field(const std::string& line, const std::string& key) {
    Lines w = words(line);
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i] == key) return w[i + 1];
    return "";
}

// The moves after " pv ".
Lines pvOf(const std::string& line) {
    size_t at = line.find(" pv ");
    return at == std::string::npos ? Lines{} : words(line.substr(at + 4));
}

bool isIterationLine(const std::string& line) {
    return startsWith(line, "info depth ") && line.find(" pv ") != std::string::npos;
}

// An iteration line in its whole form: optional multipv after seldepth, optional bound after
// the score.
const std::regex ITERATION(
    "info depth [0-9]+ seldepth [0-9]+( multipv [0-9]+)? score (cp -?[0-9]+|mate -?[0-9]+)"
    "( lowerbound| upperbound)? time [0-9]+ nodes [0-9]+ tbhits [0-9]+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+");


// The iteration lines of the last depth: with MultiPV the lines of one depth come together,
// from multipv 1 on; without it each line stands alone.
Lines lastDepthLines(const Lines& lines) {
    Lines out;
    for (const std::string& l : lines) {
        if (!isIterationLine(l)) continue;
        const std::string multiPv = field(l, "multipv");
        if (multiPv.empty() || multiPv == "1") out.clear();
        out.push_back(l);
    }
    return out;
}

bool isMoveText(const std::string& s) { return std::regex_match(s, std::regex("[a-h][1-8][a-h][1-8][qrbn]?")); }

bool legalIn(const std::string& fen, const std::string& move) {
    auto pos = std::make_unique<Position>();
    if (!setFromFen(*pos, fen)) return false;
    Move m = parseMove(move, *pos);
    return m != MOVE_NONE && makeMove(*pos, m);
}

// Whether `reply` is legal after `best` in the position of the FEN.
bool legalReply(const std::string& fen, const std::string& best, const std::string& reply) {
    auto pos = std::make_unique<Position>();
    if (!setFromFen(*pos, fen)) return false;
    Move b = parseMove(best, *pos);
    if (b == MOVE_NONE || !makeMove(*pos, b)) return false;
    Move r = parseMove(reply, *pos);
    return r != MOVE_NONE && makeMove(*pos, r);
}

TEST(Analysis, MultiPvLines) {
    struct Case {
        const char* fen;
        int multiPv;
        size_t lines;  // expected per depth: fewer when the position has fewer moves
    };
    const Case cases[] = {
        {START_FEN, 1, 1},
        {START_FEN, 3, 3},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4},
        {TWO_MOVES, 3, 2},
        {TWO_MOVES, 256, 2},
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.ok());
        Lines out = s.search({"setoption name MultiPV value " + std::to_string(c.multiPv),
                              "position fen " + std::string(c.fen), "go depth 6"});
        ASSERT_FALSE(out.empty());
        const std::string best = out.back();
        for (const std::string& l : out)
            if (isIterationLine(l)) {
                EXPECT_TRUE(std::regex_match(l, ITERATION)) << l;
            }
        Lines last = lastDepthLines(out);
        ASSERT_EQ(last.size(), c.lines) << c.fen << " MultiPV " << c.multiPv;
        std::set<std::string> firstMoves;
        int previous = 1 << 30;
        for (size_t i = 0; i < last.size(); i++) {
            const std::string& l = last[i];
            EXPECT_EQ(field(l, "depth"), "6") << l;
            // MultiPV 1 prints the lines it always printed, with no multipv field.
            EXPECT_EQ(field(l, "multipv"), c.multiPv == 1 ? "" : std::to_string(i + 1)) << l;
            EXPECT_EQ(l.find("bound "), std::string::npos) << l;
            ASSERT_FALSE(pvOf(l).empty()) << l;
            firstMoves.insert(pvOf(l)[0]);
            ASSERT_NE(field(l, "cp"), "") << l;
            const int score = std::stoi(field(l, "cp"));
            EXPECT_LE(score, previous) << "lines out of order: " << l;
            previous = score;
        }
        EXPECT_EQ(firstMoves.size(), last.size()) << "two lines with one first move";
        EXPECT_EQ(best, "bestmove " + pvOf(last[0])[0]);
    }
}

TEST(Analysis, MultiPvWithThreads) {
    Session s;
    ASSERT_TRUE(s.ok());
    Lines out = s.search({"setoption name Threads value 4", "setoption name MultiPV value 3", "position startpos",
                          "go depth 9"});
    Lines last = lastDepthLines(out);
    ASSERT_EQ(last.size(), 3u);
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(field(last[i], "multipv"), std::to_string(i + 1)) << last[i];
    EXPECT_EQ(field(last[0], "depth"), "9");
    EXPECT_EQ(out.back(), "bestmove " + pvOf(last[0])[0]);
}

TEST(Analysis, SearchMoves) {
    struct Case {
        const char* go;
        Lines messages;          // before any search line
        std::set<std::string> allowed;  // empty: any legal move
    };
    const Case cases[] = {
        {"go depth 5 searchmoves a2a3 h2h4", {}, {"a2a3", "h2h4"}},
        // The list runs to the next go word, and may come before the limits.
        {"go searchmoves b1c3 depth 5", {}, {"b1c3"}},
        {"go depth 5 searchmoves e2e5 g1f3 zz", {"info string searchmoves leaves out illegal move e2e5",
                                                 "info string searchmoves leaves out illegal move zz"},
         {"g1f3"}},
        // With no legal move listed, every move is searched.
        {"go depth 5 searchmoves e1e2 a1a1", {"info string searchmoves leaves out illegal move e1e2",
                                              "info string searchmoves leaves out illegal move a1a1"},
         {}},
    };
    for (const Case& c : cases) {
        for (int multiPv : {1, 3}) {
            Session s;
            ASSERT_TRUE(s.ok());
            const std::string option = "setoption name MultiPV value " + std::to_string(multiPv);
            Lines out = s.search({option, "position startpos", c.go});
            ASSERT_GE(out.size(), c.messages.size() + 1);
            EXPECT_EQ(Lines(out.begin(), out.begin() + static_cast<long>(c.messages.size())), c.messages) << c.go;
            Lines last = lastDepthLines(out);
            const size_t lines = std::min<size_t>(multiPv, c.allowed.empty() ? 20 : c.allowed.size());
            EXPECT_EQ(last.size(), lines) << c.go << " MultiPV " << multiPv;
            for (const std::string& l : out) {
                if (!isIterationLine(l) || c.allowed.empty()) continue;
                EXPECT_TRUE(c.allowed.count(pvOf(l)[0])) << c.go << ": " << l;
            }
            const std::string best = out.back().substr(9);
            if (!c.allowed.empty()) {
                EXPECT_TRUE(c.allowed.count(best)) << c.go << ": " << out.back();
            }
            EXPECT_TRUE(legalIn(START_FEN, best)) << out.back();
        }
    }
}

// A search that ends before its first depth is done still answers a listed move: the move
// kept for that case comes from the whole move list, and is rarely one of those asked for.
TEST(Analysis, SearchMovesStoppedInTheFirstDepth) {
    const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q2/PPPBBPPP/R3K2R w KQkq - 0 1";
    struct Case {
        std::string fen;
        const char* go;
        bool stop;  // stopped as soon as it is sent
        std::set<std::string> allowed;
    };
    const Case cases[] = {
        {START_FEN, "go nodes 1 searchmoves a2a3", false, {"a2a3"}},
        {START_FEN, "go searchmoves b1a3", false, {"b1a3"}},
        {START_FEN, "go nodes 1 searchmoves g1f3 a2a3", false, {"g1f3", "a2a3"}},
        {START_FEN, "go searchmoves e2e5 b2b3", false, {"b2b3"}},
        {kiwipete, "go movetime 1 searchmoves a2a3", false, {"a2a3"}},
        {kiwipete, "go nodes 1 searchmoves e1g1 d5e6", false, {"e1g1", "d5e6"}},
        {START_FEN, "go infinite searchmoves d2d4 g1f3", true, {"d2d4", "g1f3"}},
    };
    for (const Case& c : cases) {
        for (int multiPv : {1, 3}) {
            Session s;
            ASSERT_TRUE(s.ok());
            s.engine.sendAll({"setoption name MultiPV value " + std::to_string(multiPv), "position fen " + c.fen, c.go});
            if (c.stop) s.engine.send("stop");
            const Lines out = s.engine.readUntil("bestmove ");
            ASSERT_FALSE(out.empty()) << c.go;
            const std::string best = out.back().substr(9);
            EXPECT_TRUE(c.allowed.count(best)) << c.go << " MultiPV " << multiPv << ": " << out.back();
            for (const std::string& l : out) {
                if (isIterationLine(l)) {
                    EXPECT_TRUE(c.allowed.count(pvOf(l)[0])) << c.go << ": " << l;
                }
            }
        }
    }
}

TEST(Analysis, SearchMovesUnderInfiniteAsXboardSendsIt) {
    // xboard's "exclude moves": go infinite, then the moves left in.
    Session s;
    ASSERT_TRUE(s.ok());
    s.engine.sendAll({"position fen " + std::string(MATE_IN_ONE), "go infinite searchmoves a1b1 a1c1 g1f1"});
    Lines out = s.engine.readUntil("info depth 6 ");
    s.engine.send("stop");
    Lines rest = s.engine.readUntil("bestmove ");
    out.insert(out.end(), rest.begin(), rest.end());
    for (const std::string& l : out) {
        if (!isIterationLine(l)) continue;
        EXPECT_NE(field(l, "mate"), "1") << "the excluded mate shows: " << l;
        EXPECT_NE(pvOf(l)[0], "a1a8") << l;
    }
    const std::string best = out.back().substr(9);
    EXPECT_TRUE(best == "a1b1" || best == "a1c1" || best == "g1f1") << out.back();
}

// Mates checked with Debian's stockfish ("go mate N" and the moves it shows); the mate
// search ends by itself once it has shown a mate in N or fewer.
TEST(Analysis, GoMate) {
    struct Case {
        const char* fen;
        const char* go;
        const char* score;  // the mate score of the last line
        const char* best;
    };
    const Case cases[] = {
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "go mate 1", "1", "h5f7"},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "go mate 2", "2", "d5f6"},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "go mate 3", "2", "g2g1"},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "go mate 3", "3", "f8c5"},
        {"8/8/8/8/8/5K2/6R1/7k w - - 0 1", "go mate 3", "3", "g2f2"},
        // A limit on the same line still holds: depth 1 cannot see this mate in 3.
        {"8/8/8/8/8/5K2/6R1/7k w - - 0 1", "go mate 3 depth 1", "", nullptr},
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.ok());
        Lines out = s.search({"position fen " + std::string(c.fen), c.go});
        ASSERT_GE(out.size(), 2u) << c.go;
        const std::string& last = out[out.size() - 2];
        EXPECT_EQ(field(last, "mate"), c.score) << c.fen << ": " << last;
        if (c.best) {
            EXPECT_EQ(out.back(), std::string("bestmove ") + c.best) << c.fen;
            // Ended by the mate, not by the depth cap.
            EXPECT_LT(std::stoi(field(last, "depth")), 60) << last;
        }
    }

    // Without a mate, the search goes on until stop.
    Session s;
    ASSERT_TRUE(s.ok());
    s.engine.sendAll({"position startpos", "go mate 2"});
    s.until(std::regex("info depth 3 .*"));
    s.quietFor(300);
    s.engine.send("stop");
    EXPECT_TRUE(isMoveText(s.engine.readUntil("bestmove ").back().substr(9)));
}

TEST(Analysis, PonderHitAndStop) {
    const std::string fen = START_FEN;
    for (const char* ending : {"ponderhit", "stop"}) {
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.sendAll({"setoption name Ponder value true", "position startpos", "go ponder wtime 2000 btime 2000"});
        // A timed search would have answered within its 475 ms limit.
        s.until(std::regex("info depth 3 .*"));
        s.quietFor(600);
        s.engine.send(ending);
        Lines out = s.engine.readUntil("bestmove ");
        ASSERT_FALSE(out.empty()) << ending;
        Lines best = words(out.back());
        ASSERT_EQ(best.size(), 4u) << out.back();
        EXPECT_EQ(best[2], "ponder") << out.back();
        EXPECT_TRUE(legalReply(fen, best[1], best[3])) << out.back();
        s.engine.send("isready");
        EXPECT_EQ(s.engine.readUntil("readyok"), Lines{"readyok"});
    }

    // A pondering search that has found the mate waits for ponderhit, then answers at once.
    Session s;
    ASSERT_TRUE(s.ok());
    s.engine.sendAll({"setoption name Ponder value true", "position fen " + std::string(MATE_IN_ONE),
                      "go ponder wtime 60000 btime 60000"});
    s.until(std::regex(".* score mate 1 .*"));
    s.quietFor(500);
    s.engine.send("ponderhit");
    EXPECT_EQ(s.engine.readUntil("bestmove ").back(), "bestmove a1a8");
}

// Decided at once: a timed search answers at once, pondering and analysis wait, and both
// show the line that decides it first.
TEST(Analysis, DecidedRoots) {
    struct Case {
        const char* fen;
        const char* line;  // the one line before stop
        const char* best;  // nullptr: mate or stalemate, with its result lines
    };
    const Case cases[] = {
        {MATE_IN_ONE, nullptr, "a1a8"},  // not decided: the mate in one is searched
        {ONE_MOVE, "info depth 10 seldepth [0-9]+ score mate -3 time [0-9]+ nodes [0-9]+ tbhits 0 pv e8d8 .*", "e8d8"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0", nullptr},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 1 1", "info depth 0 score mate 0", nullptr},
    };
    for (const Case& c : cases) {
        for (const char* go : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
            Session s;
            ASSERT_TRUE(s.ok());
            s.engine.sendAll({"position fen " + std::string(c.fen), go});
            Lines during = s.until(std::regex(c.line ? c.line : ".* score mate 1 .*"));
            // No best move while it waits, and after a decided root's line nothing at all.
            const Lines more = s.quietFor(500);
            if (c.line) {
                EXPECT_EQ(more, Lines{}) << c.fen << " " << go;
            }
            s.engine.send("stop");
            Lines out = s.engine.readUntil("bestmove ");
            ASSERT_FALSE(out.empty());
            // A decided root shows its one line; the mate in one is searched as usual.
            if (c.line) {
                EXPECT_EQ(during.size(), 1u) << c.fen << " " << go;
            }
            EXPECT_EQ(out.back(), c.best ? std::string("bestmove ") + c.best : "bestmove (none)") << c.fen;
        }
        // Timed, the single move comes at once, without a line.
        if (std::string(c.fen) == ONE_MOVE) {
            Session s;
            ASSERT_TRUE(s.ok());
            EXPECT_EQ(s.search({"position fen " + std::string(c.fen), "go wtime 1000 btime 1000"}),
                      Lines{"bestmove e8d8"});
        }
    }
}

// Under a depth, node or mate limit a single legal move shows the line analysis shows for it
// (no deeper than the depth asked), then the move; on the clock only the move comes.
TEST(Analysis, SingleMoveUnderLimits) {
    // Only g7f6 is legal: the knight on f6 checks, and the king is hemmed in.
    const char* const ONLY_G7F6 = "r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1";
    struct Case {
        const char* fen;
        const char* go;
        std::string line;  // the pattern of the one line before the move; empty: none
        const char* best;
    };
    const std::string rest = " seldepth [0-9]+ score (cp|mate) -?[0-9]+ time [0-9]+ nodes [0-9]+ tbhits 0 pv ";
    const std::string mated = "info depth 10 seldepth [0-9]+ score mate -3 time [0-9]+ nodes [0-9]+ tbhits 0 pv e8d8 .*";
    const Case cases[] = {
        {ONLY_G7F6, "go depth 22", "info depth 10" + rest + "g7f6.*", "g7f6"},
        {ONE_MOVE, "go depth 22", mated, "e8d8"},
        {ONE_MOVE, "go depth 4", "info depth 4" + rest + "e8d8.*", "e8d8"},
        // A negative depth searches one.
        {ONE_MOVE, "go depth -3", "info depth 1" + rest + "e8d8.*", "e8d8"},
        {ONE_MOVE, "go nodes 1000000", mated, "e8d8"},
        {ONE_MOVE, "go mate 5", mated, "e8d8"},
        {ONE_MOVE, "go depth 6 searchmoves e8d8", "info depth 6" + rest + "e8d8.*", "e8d8"},
        {ONLY_G7F6, "go wtime 1000 btime 1000", "", "g7f6"},
        {ONE_MOVE, "go movetime 500", "", "e8d8"},
        {ONE_MOVE, "go mate 5 btime 1000", "", "e8d8"},
        {ONE_MOVE, "go", "", "e8d8"},
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.ok());
        const Lines out = s.search({"position fen " + std::string(c.fen), c.go});
        ASSERT_EQ(out.size(), c.line.empty() ? 1u : 2u) << c.go << ": " << (out.empty() ? "" : out[0]);
        if (!c.line.empty()) {
            EXPECT_TRUE(std::regex_match(out[0], std::regex(c.line))) << c.go << ": " << out[0];
            EXPECT_TRUE(std::regex_match(out[0], ITERATION)) << out[0];
        }
        EXPECT_EQ(out.back(), std::string("bestmove ") + c.best) << c.go;
    }
}

// The program's lines checked against the tables, loaded in this process too.
class TablebaseAnalysis : public ::testing::Test {
protected:
    static void TearDownTestSuite() { InitTablebases("<empty>"); }
    void SetUp() override {
        if (!std::filesystem::exists(sharedDir() + "/syzygy/probes.txt")) {
            GTEST_SKIP() << "needs " << sharedDir() << "/syzygy/probes.txt, which is absent";
        }
        if (TbLargest() != 5) {
            testing::internal::CaptureStdout();
            InitTablebases(sharedDir() + "/syzygy");
            testing::internal::GetCapturedStdout();
        }
        ASSERT_EQ(TbLargest(), 5);
    }
};

// The result the tables give the side to move after `moves` from the FEN; 99 when they
// cannot answer or a move is illegal.
int tableResult(const std::string& fen, const Lines& moves) {
    auto pos = std::make_unique<Position>();
    if (!setFromFen(*pos, fen)) return 99;
    for (const std::string& text : moves) {
        const Move m = parseMove(text, *pos);
        if (m == MOVE_NONE || !makeMove(*pos, m)) return 99;
    }
    Move move;
    int wdl;
    return ProbeRoot(*pos, move, wdl) ? wdl : 99;
}

// What is wrong with a line the program says the tables play from the FEN: after its first
// move every move must be the tables' choice, and a won line must end in mate unless it runs
// to the ply limit. Empty when nothing is.
std::string tableLineFault(const std::string& fen, const Lines& pv) {
    auto pos = std::make_unique<Position>();
    if (!setFromFen(*pos, fen)) return "bad FEN";
    const int rootResult = tableResult(fen, {});
    for (size_t i = 0; i < pv.size(); i++) {
        const Move m = parseMove(pv[i], *pos);
        if (i > 0) {
            Move chosen;
            int wdl;
            if (!ProbeRoot(*pos, chosen, wdl) || chosen != m) return pv[i] + " is not the tables' move";
        }
        if (m == MOVE_NONE || !makeMove(*pos, m)) return pv[i] + " is not legal";
    }
    if (rootResult == 2 && tableResult(fen, Lines(pv.begin(), pv.begin() + 1)) == -2 && pv.size() < 127) {
        Move none;
        int wdl;
        if (!inCheck(*pos) || !ProbeRoot(*pos, none, wdl) || none != MOVE_NONE) return "the won line ends before mate";
    }
    return "";
}

// A root the tables decide, off the clock: first the tables' lines, each from one root move on
// with the tables' choice for either side, then the search over the root moves that keep the
// best result until stop, ponderhit or the limit. The answer is the tables' move unless the
// search shows a mate. On the clock the tables' move comes at once, alone.
TEST_F(TablebaseAnalysis, TablebaseRoot) {
    const std::string tables = "setoption name SyzygyPath value " + sharedDir() + "/syzygy";
    const char* const ROOK_AND_PAWN = "8/8/8/4k3/8/8/2KP1R2/8 w - - 0 1";
    const char* const MATE_IN_THREE = "8/8/8/8/8/5K2/6R1/7k w - - 0 1";
    struct Case {
        Lines setup;
        const char* fen;
        const char* go;
        Lines firstMoves;     // patterns of the first moves of the tables' lines, in order
        const char* ending;   // sent once a line matching `waitFor` has come; nullptr: the limit ends it
        const char* waitFor;
        const char* mate;     // the mate the last line shows; nullptr: none asked for
    };
    const Case cases[] = {
        {{}, ROOK_AND_PAWN, "go infinite", {"d2d3"}, "stop", "info depth 8 .*", nullptr},
        {{}, ROOK_AND_PAWN, "go depth 12", {"d2d3"}, nullptr, nullptr, nullptr},
        {{}, LUCENA, "go infinite", {"c1d1"}, "stop", "info depth 8 .*", nullptr},
        {{"setoption name MultiPV value 3"}, LUCENA, "go infinite", {"c1d1", "c1c[45]", "c1c[45]"}, "stop",
         "info depth 6 seldepth [0-9]+ multipv 1 .*", nullptr},
        // The tables' own choice left out: the listed moves, wins first, a loss shown as one;
        // only the wins are searched.
        {{"setoption name MultiPV value 3"}, LUCENA, "go infinite searchmoves c1c2 c1c8 c1h1",
         {"c1c8", "c1h1", "c1c2"}, "stop", "info depth 6 seldepth [0-9]+ multipv 1 .*", nullptr},
        {{}, LUCENA, "go ponder wtime 1000 btime 1000", {"c1d1"}, "ponderhit", "info depth 6 .*", nullptr},
        {{"setoption name Threads value 3"}, LUCENA, "go infinite", {"c1d1"}, "stop", "info depth 10 .*", nullptr},
        {{}, LUCENA, "go nodes 20000", {"c1d1"}, nullptr, nullptr, nullptr},
        // A mate in reach is found, shown and played (g2g3 mates in three as well).
        {{}, MATE_IN_THREE, "go infinite", {"g2f2"}, "stop", ".* score mate 3 .*", "3"},
        {{}, MATE_IN_THREE, "go mate 3", {"g2f2"}, nullptr, nullptr, "3"},
        {{}, MATE_IN_THREE, "go depth 14", {"g2f2"}, nullptr, nullptr, "3"},
        {{"setoption name MultiPV value 2", "setoption name Threads value 2"}, MATE_IN_THREE, "go depth 14",
         {"g2f2", "[a-h][1-8][a-h][1-8]"}, nullptr, nullptr, "3"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.fen) + " " + c.go;
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.sendAll({tables, "setoption name Ponder value true"});
        s.engine.sendAll(c.setup);
        s.engine.sendAll({"position fen " + std::string(c.fen), c.go});
        Lines out;
        if (c.ending) {
            out = s.until(std::regex(c.waitFor));
            s.engine.send(c.ending);
            const Lines rest = s.engine.readUntil("bestmove ");
            out.insert(out.end(), rest.begin(), rest.end());
        } else {
            out = s.engine.readUntil("bestmove ");
        }
        ASSERT_GE(out.size(), c.firstMoves.size() + 2) << what;
        EXPECT_EQ(out[0], "Found 51 tablebases.") << what;
        const int rootResult = tableResult(c.fen, {});
        ASSERT_NE(rootResult, 99) << what;

        // The tables' lines.
        for (size_t i = 0; i < c.firstMoves.size(); i++) {
            const std::string& line = out[i + 1];
            ASSERT_TRUE(std::regex_match(line, ITERATION)) << line;
            EXPECT_EQ(field(line, "depth"), "1") << line;
            EXPECT_EQ(field(line, "nodes"), "0") << line;
            EXPECT_EQ(field(line, "multipv"), c.firstMoves.size() > 1 ? std::to_string(i + 1) : "") << line;
            const Lines pv = pvOf(line);
            EXPECT_EQ(field(line, "seldepth"), std::to_string(pv.size())) << line;
            EXPECT_TRUE(std::regex_match(pv[0], std::regex(c.firstMoves[i]))) << line;
            const int after = tableResult(c.fen, {pv[0]});
            const char* score = after == -2 ? "22638" : after == 2 ? "-22638" : "0";
            EXPECT_EQ(field(line, "cp"), score) << line;
            EXPECT_EQ(tableLineFault(c.fen, pv), "") << line;
        }
        const std::string tableMove = pvOf(out[1])[0];

        // The search: only moves that keep the root's result, and at least one line of it.
        Lines searched;
        for (size_t i = c.firstMoves.size() + 1; i + 1 < out.size(); i++)
            if (isIterationLine(out[i])) searched.push_back(out[i]);
        ASSERT_FALSE(searched.empty()) << what << ": no search after the tables' lines";
        for (const std::string& line : searched) {
            ASSERT_TRUE(std::regex_match(line, ITERATION)) << line;
            EXPECT_NE(field(line, "nodes"), "0") << line;
            EXPECT_EQ(tableResult(c.fen, {pvOf(line)[0]}), -rootResult) << what << ": " << line;
            // Short of a mate, a line shows the tables' result, not the search's own guess.
            if (field(line, "mate").empty()) {
                const char* score = rootResult == 2 ? "22638" : rootResult == -2 ? "-22638" : "0";
                EXPECT_EQ(field(line, "cp"), score) << what << ": " << line;
            }
        }
        // With MultiPV the answer is line 1's move, of the last depth shown.
        const std::string last = lastDepthLines(searched).front();
        if (c.mate) {
            EXPECT_EQ(field(last, "mate"), c.mate) << what << ": " << last;
        }
        if (!c.ending && std::string(c.go).find("depth") != std::string::npos) {
            EXPECT_EQ(field(last, "depth"), words(c.go).back()) << last;
        }

        // The answer, and the reply it expects.
        const Lines best = words(out.back());
        ASSERT_EQ(best.size(), 4u) << out.back();
        const bool mateShown = !field(last, "mate").empty() && field(last, "mate")[0] != '-';
        const std::string expected = mateShown ? pvOf(last)[0] : tableMove;
        EXPECT_EQ(best[1], expected) << what;
        EXPECT_TRUE(legalReply(c.fen, best[1], best[3])) << out.back();
    }

    // On the clock, today's answer: the tables' move at once, and no line.
    struct Timed {
        Lines setup;
        const char* go;
        const char* best;
    };
    const Timed timed[] = {
        {{}, "go wtime 1000 btime 1000", "c1d1"},
        {{"setoption name MultiPV value 3"}, "go movetime 1000", "c1d1"},
        {{}, "go wtime 1000 btime 1000 searchmoves c1c2 c1c8", "c1c8"},
        {{}, "go mate 3 wtime 1000 btime 1000", "c1d1"},
    };
    for (const Timed& t : timed) {
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.sendAll({tables, "setoption name Ponder value true"});
        s.engine.sendAll(t.setup);
        const Lines out = s.search({"position fen " + std::string(LUCENA), t.go});
        ASSERT_EQ(out.size(), 2u) << t.go;
        EXPECT_EQ(out[0], "Found 51 tablebases.");
        const Lines best = words(out[1]);
        ASSERT_EQ(best.size(), 4u) << out[1];
        EXPECT_EQ(best[1], t.best) << t.go;
        EXPECT_TRUE(legalReply(LUCENA, best[1], best[3])) << out[1];
    }
}

TEST(Analysis, BoundLinesSayWhichBound) {
    // From the start position some depth below 10 leaves its window.
    Session s;
    ASSERT_TRUE(s.ok());
    Lines out = s.search({"position startpos", "go depth 10"});
    int bounds = 0;
    for (size_t i = 0; i < out.size(); i++) {
        if (!isIterationLine(out[i])) continue;
        ASSERT_TRUE(std::regex_match(out[i], ITERATION)) << out[i];
        const bool bound = out[i].find("bound ") != std::string::npos;
        if (!bound) continue;
        bounds++;
        // A bound line is followed by the same depth searched again with the full window,
        // whose line is a value.
        auto next = std::find_if(out.begin() + static_cast<long>(i) + 1, out.end(), isIterationLine);
        ASSERT_NE(next, out.end()) << out[i];
        EXPECT_EQ(field(*next, "depth"), field(out[i], "depth")) << *next;
        EXPECT_EQ(next->find("bound "), std::string::npos) << *next;
    }
    EXPECT_GT(bounds, 0) << "no depth left its window: the position no longer tests the markers";
}

TEST(Analysis, OptionValues) {
    struct Case {
        Lines setup;
        const char* go;
        size_t lines;  // iteration lines of the last depth
        Lines messages;
    };
    const Case cases[] = {
        // Outside the range a value is taken as the nearest end of it.
        {{"setoption name MultiPV value 0"}, "go depth 3", 1, {}},
        {{"setoption name MultiPV value -7"}, "go depth 3", 1, {}},
        {{"setoption name MultiPV value 300"}, "go depth 2", 20, {}},
        {{"setoption name MultiPV value 20"}, "go depth 2", 20, {}},
        {{"setoption name MultiPV value 2", "setoption name MultiPV value abc"}, "go depth 3", 1, {}},
        {{"setoption name Move Overhead value 0", "setoption name Move Overhead value 5000",
          "setoption name Move Overhead value 99999", "setoption name Move Overhead value -1"},
         "go depth 3", 1, {}},
        {{"setoption name Ponder value true", "setoption name Ponder value false", "setoption name Ponder value 1"},
         "go depth 3", 1, {}},
        // Buttons take no value, and ignore one that comes.
        {{"setoption name Clear Hash", "setoption name Clear Hash value now"}, "go depth 3", 1, {}},
        {{"setoption name Move Overhead", "setoption name MultiPV value", "setoption name Move value 5",
          "setoption name Clear"},
         "go depth 3",
         1,
         {"Fatal error: invalid parameters for setoption command",
          "Fatal error: invalid parameters for setoption command", "Unknown option Move",
          "Fatal error: invalid parameters for setoption command"}},
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.sendAll(c.setup);
        Lines out = s.search({"position startpos", c.go});
        ASSERT_GE(out.size(), c.messages.size());
        EXPECT_EQ(Lines(out.begin(), out.begin() + static_cast<long>(c.messages.size())), c.messages) << c.setup[0];
        EXPECT_EQ(lastDepthLines(out).size(), c.lines) << c.setup[0];
        // Without the Ponder option the best-move line names no reply.
        EXPECT_EQ(words(out.back()).size(), 2u) << out.back();
    }
}

// The chances an iteration line carries after its score (and its bound word): three per mille
// integers that sum to 1000, as "W D L"; "" when the line has none or they are malformed.
const std::regex WDL_AFTER_SCORE("info depth [0-9]+ seldepth [0-9]+( multipv [0-9]+)? score (cp|mate) -?[0-9]+"
                                 "( lowerbound| upperbound)? wdl ([0-9]+) ([0-9]+) ([0-9]+) time .*");

std::string wdlOf(const std::string& line) {
    std::smatch m;
    if (!std::regex_match(line, m, WDL_AFTER_SCORE)) return "";
    if (std::stoi(m[4]) + std::stoi(m[5]) + std::stoi(m[6]) != 1000) return "";
    return std::string(m[4]) + " " + std::string(m[5]) + " " + std::string(m[6]);
}

// UCI_ShowWDL: announced off; true in any case turns it on, any other word off (as for Ponder).
// Off, no line says "wdl"; on, every iteration line does, bound and MultiPV lines too.
TEST(Analysis, ShowWdlOption) {
    {
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.send("uci");
        const Lines reply = s.engine.readUntil("uciok");
        EXPECT_NE(std::find(reply.begin(), reply.end(), "option name UCI_ShowWDL type check default false"),
                  reply.end());
    }
    const std::string on = "setoption name UCI_ShowWDL value true";
    struct Case {
        Lines setup;
        bool shown;
    };
    const Case cases[] = {
        {{}, false},
        {{on}, true},
        {{"setoption name UCI_ShowWDL value TRUE"}, true},
        {{"setoption name uci_showwdl value True"}, true},
        {{on, "setoption name MultiPV value 3"}, true},
        {{on, "setoption name UCI_ShowWDL value false"}, false},
        {{on, "setoption name UCI_ShowWDL value FALSE"}, false},
        {{on, "setoption name UCI_ShowWDL value 1"}, false},
        {{on, "setoption name UCI_ShowWDL value yes"}, false},
    };
    for (const Case& c : cases) {
        const std::string what = c.setup.empty() ? "default" : c.setup.back();
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.sendAll(c.setup);
        const Lines out = s.search({"position startpos", "go depth 10"});
        int lines = 0, bounds = 0;
        for (const std::string& line : out) {
            if (!c.shown) {
                EXPECT_EQ(line.find("wdl"), std::string::npos) << what << ": " << line;
                continue;
            }
            if (!isIterationLine(line)) continue;
            lines++;
            if (line.find("bound ") != std::string::npos) bounds++;
            EXPECT_NE(wdlOf(line), "") << what << ": " << line;
        }
        if (c.shown) {
            EXPECT_GE(lines, 10) << what;
        }
        // MultiPV lines are values; the single line's search leaves its window somewhere.
        if (c.shown && c.setup.size() == 1) {
            EXPECT_GT(bounds, 0) << what << ": no bound line to check";
        }
    }
}

// Certain results print certain chances, and the model's chances depend only on the side to
// move's view: the colours swapped (the FEN mirrored) give the same chances for the side to
// move, so White's win is Black's win there.
TEST(Analysis, ShowWdlValues) {
    const std::string on = "setoption name UCI_ShowWDL value true";
    struct Case {
        const char* fen;
        const char* go;
        const char* wdl;  // every iteration line's; nullptr: the mirrored FEN's lines must match
        const char* mirrored;
    };
    const Case cases[] = {
        {MATE_IN_ONE, "go depth 4", "1000 0 0", nullptr},
        // Too little material to mate: a draw, which the model alone would not say.
        {"8/8/8/4k3/8/8/8/4K1N1 w - - 0 1", "go depth 5", "0 1000 0", nullptr},
        {"8/8/8/4k3/8/8/8/4K1N1 b - - 0 1", "go depth 5", "0 1000 0", nullptr},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", "go depth 6", nullptr,
         "rnbqk2r/pppp1ppp/5n2/2b1p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R b KQkq - 4 4"},
        {"8/5k2/8/3R4/8/8/2K5/8 w - - 0 1", "go depth 6", nullptr, "8/2k5/8/8/3r4/8/5K2/8 b - - 0 1"},
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.send(on);
        const Lines out = s.search({"position fen " + std::string(c.fen), c.go});
        const Lines last = lastDepthLines(out);
        ASSERT_FALSE(last.empty()) << c.fen;
        if (c.wdl != nullptr) {
            for (const std::string& line : out)
                if (isIterationLine(line)) {
                    EXPECT_EQ(wdlOf(line), c.wdl) << c.fen << ": " << line;
                }
        }
        if (c.mirrored != nullptr) {
            // The two searches may differ by a centipawn here and there: the lines of equal
            // scores are compared.
            std::map<std::string, std::string> byScore;
            for (const std::string& line : out)
                if (isIterationLine(line)) byScore[field(line, "cp")] = wdlOf(line);
            Session m;
            ASSERT_TRUE(m.ok());
            m.engine.send(on);
            int compared = 0;
            for (const std::string& line : m.search({"position fen " + std::string(c.mirrored), c.go})) {
                if (!isIterationLine(line)) continue;
                EXPECT_NE(wdlOf(line), "") << line;
                auto same = byScore.find(field(line, "cp"));
                if (same == byScore.end()) continue;
                compared++;
                EXPECT_EQ(wdlOf(line), same->second) << c.mirrored << ": " << line;
                // The model's, not a certain result.
                EXPECT_EQ(line.find("wdl 1000 0 0"), std::string::npos) << line;
            }
            EXPECT_GT(compared, 0) << c.mirrored << ": no score in common to compare";
        }
    }
}

// Being mated at the root: the one line an analysis gets says so.
TEST(Analysis, ShowWdlMatedRoot) {
    Session s;
    ASSERT_TRUE(s.ok());
    s.engine.sendAll({"setoption name UCI_ShowWDL value true", "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",
                      "go infinite"});
    std::string line;
    ASSERT_TRUE(s.engine.readLine(line));
    EXPECT_EQ(line, "info depth 0 score mate 0 wdl 0 0 1000");
    s.engine.send("stop");
    s.engine.readUntil("bestmove ");
}

// The tables decide the root: a win is certain, a draw too.
TEST_F(TablebaseAnalysis, ShowWdlOnTableRoots) {
    const std::string tables = "setoption name SyzygyPath value " + sharedDir() + "/syzygy";
    struct Case {
        const char* fen;
        const char* wdl;
    };
    const Case cases[] = {
        {LUCENA, "1000 0 0"},
        // Rook against rook with the kings apart.
        {"8/1r6/8/3k4/8/8/6R1/2K5 w - - 0 1", "0 1000 0"},
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.sendAll({tables, "setoption name UCI_ShowWDL value true", "setoption name MultiPV value 2"});
        const Lines out = s.search({"position fen " + std::string(c.fen), "go depth 6"});
        int lines = 0;
        for (const std::string& line : out) {
            if (!isIterationLine(line)) continue;
            lines++;
            EXPECT_EQ(wdlOf(line), c.wdl) << c.fen << ": " << line;
        }
        EXPECT_GT(lines, 2) << c.fen;
    }
}

// Clear Hash forgets what earlier searches taught, as a new game does: the same search then
// takes the same tree as in a fresh program.
TEST(Analysis, ClearHashForgetsEarlierSearches) {
    auto nodesOf = [](const Lines& out) { return field(out[out.size() - 2], "nodes"); };
    Session s;
    ASSERT_TRUE(s.ok());
    const Lines search = {"position startpos moves e2e4", "go depth 9"};
    const std::string fresh = nodesOf(s.search(search));
    const std::string warm = nodesOf(s.search(search));
    EXPECT_NE(warm, fresh) << "the second search did not use the first one's table";
    s.engine.send("setoption name Clear Hash");
    EXPECT_EQ(nodesOf(s.search(search)), fresh);
}

}  // namespace
