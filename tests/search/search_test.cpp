#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "platform/clock.h"
#include "search/alphabeta.h"
#include "search/quiescence.h"
#include "searchtestutil.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool isNumber(const std::string& w) {
    size_t start = (!w.empty() && w[0] == '-') ? 1 : 0;
    return w.size() > start && w.find_first_not_of("0123456789", start) == std::string::npos;
}

bool isMoveText(const std::string& w) {
    return (w.size() == 4 || (w.size() == 5 && std::string("nbrq").find(w[4]) != std::string::npos)) &&
           w[0] >= 'a' && w[0] <= 'h' && w[2] >= 'a' && w[2] <= 'h' && w[1] >= '1' && w[1] <= '8' && w[3] >= '1' &&
           w[3] <= '8';
}

// The legal moves in the order the generator gives them.
std::vector<Move> legalMoves(Position& pos) {
    MoveList list;
    generateLegal(pos, list);
    std::vector<Move> out;
    for (uint64_t i = 0; i < list.count; i++) out.push_back(list.entries[i].move);
    return out;
}

// The move the game-over check leaves for a position it finds not over.
Move gameOverCheckMove(Position& pos) {
    Move m = MOVE_NONE;
    EXPECT_FALSE(CheckGameOver(pos, m).over);
    return m;
}

// An iteration-result line split into its fields; `valid` is false when the form is wrong.
// `multiPv` is 0 and `bound` empty when the line has no such field.
struct InfoLine {
    bool valid = false;
    int depth = 0, selDepth = 0, multiPv = 0;
    std::string scoreKind, bound;
    int score = 0;
    uint64_t nodes = 0, tbHits = 0;
    std::vector<std::string> pv;
};

InfoLine parseInfo(const std::string& line) {
    InfoLine info;
    auto w = words(line);
    size_t i = 0;
    // Takes the next word when it is `text`; any number when `text` is empty.
    auto take = [&](const char* text, bool number = false) {
        if (i >= w.size()) return false;
        if (number ? !isNumber(w[i]) : w[i] != text) return false;
        i++;
        return true;
    };
    if (!take("info") || !take("depth") || !take("", true)) return info;
    info.depth = std::stoi(w[i - 1]);
    if (!take("seldepth") || !take("", true)) return info;
    info.selDepth = std::stoi(w[i - 1]);
    if (take("multipv")) {
        if (!take("", true)) return info;
        info.multiPv = std::stoi(w[i - 1]);
    }
    if (!take("score") || i + 1 >= w.size() || (w[i] != "cp" && w[i] != "mate")) return info;
    info.scoreKind = w[i];
    const std::string& score = w[i + 1];
    if (!isNumber(score)) return info;
    info.score = std::stoi(score);
    i += 2;
    if (take("lowerbound") || take("upperbound")) info.bound = w[i - 1];
    if (!take("time") || !take("", true) || !take("nodes") || !take("", true)) return info;
    info.nodes = std::stoull(w[i - 1]);
    if (!take("tbhits") || !take("", true)) return info;
    info.tbHits = std::stoull(w[i - 1]);
    if (!take("pv") || i == w.size()) return info;
    for (; i < w.size(); i++) {
        if (!isMoveText(w[i])) return info;
        info.pv.push_back(w[i]);
    }
    // Single blanks only, as the words were joined.
    std::string joined;
    for (const std::string& word : w) joined += (joined.empty() ? "" : " ") + word;
    info.valid = joined == line;
    return info;
}

TEST(ScoreText, CentipawnsAndMates) {
    struct Case {
        int score;
        const char* text;
    };
    const Case cases[] = {
        {0, " score cp 0"},           {-35, " score cp -35"},          {22632, " score cp 22632"},
        {32638, " score cp 32638"},   {-32638, " score cp -32638"},    {32639, " score mate 64"},
        {-32639, " score mate -64"},  {32766, " score mate 1"},        {32764, " score mate 2"},
        {-32765, " score mate -1"},   {-32763, " score mate -2"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScoreText(c.score), c.text) << c.score;
}

TEST(PrintInfo, LineForms) {
    auto e = newEngine();
    e->startTime = NowMs();
    e->nodes = 1234;
    e->tbHits = 5;
    const Move pv[] = {moveOf(e->position, "e2e4"), makeMoveCode(12, 28, 0, 0, PAWN | BLACK)};
    testing::internal::CaptureStdout();
    PrintInfo(*e, 7, 11, -32765, pv, 2, MOVE_NONE);
    PrintInfo(*e, 3, 4, 25, pv, 0, pv[0]);
    PrintBestMove(pv[0]);
    auto out = lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(out.size(), 3u);
    InfoLine first = parseInfo(out[0]), second = parseInfo(out[1]);
    ASSERT_TRUE(first.valid) << out[0];
    EXPECT_EQ(first.depth, 7);
    EXPECT_EQ(first.selDepth, 11);
    EXPECT_EQ(first.scoreKind, "mate");
    EXPECT_EQ(first.score, -1);
    EXPECT_EQ(first.nodes, 1234u);
    EXPECT_EQ(first.tbHits, 5u);
    EXPECT_EQ(first.pv, (std::vector<std::string>{"e2e4", "e7e5"}));
    ASSERT_TRUE(second.valid) << out[1];
    EXPECT_EQ(out[1].substr(0, 35), "info depth 3 seldepth 4 score cp 25");
    EXPECT_EQ(second.pv, std::vector<std::string>{"e2e4"});
    EXPECT_EQ(out[2], "bestmove e2e4");
}

TEST(CheckGameOver, Rows) {
    struct Case {
        const char* fen;
        bool over;
        const char* result;
        const char* comment;
        int legalMoves;
    };
    const Case cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", true, "1/2-1/2", "{Stalemate}", 0},
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", true, "1-0", "{White mates}", 0},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", true, "0-1", "{Black mates}", 0},
        {"8/8/4k3/8/8/2B5/4K3/8 w - - 0 1", true, "1/2-1/2", "{Insufficient material}", 2},
        {"8/8/4k3/8/8/8/4K3/8 b - - 0 1", true, "1/2-1/2", "{Insufficient material}", 2},
        {"8/8/4k3/8/8/2n5/4K3/8 w - - 0 1", true, "1/2-1/2", "{Insufficient material}", 2},
        // Bishops alone, all on squares of one colour, whichever side they belong to.
        {"8/8/4k3/8/1b6/2B5/3BK3/8 w - - 0 1", true, "1/2-1/2", "{Insufficient material}", 2},
        {"b7/1b6/4k3/8/8/8/4K1B1/7B b - - 0 1", true, "1/2-1/2", "{Insufficient material}", 2},
        // A dead position that is also stalemate is told as dead.
        {"7k/5K2/8/8/8/3B4/8/8 b - - 0 1", true, "1/2-1/2", "{Insufficient material}", 0},
        // Where a mate can still be made, by help of the other side if need be, play goes on.
        {"8/8/4k3/4n3/8/2N5/4K3/8 b - - 0 1", false, "", "", 2},
        {"8/8/4k3/8/8/2BB4/4K3/8 w - - 0 1", false, "", "", 2},
        {"8/8/4k3/3b4/8/2B5/4K3/8 w - - 0 1", false, "", "", 2},
        {"8/8/4k3/8/8/2NN4/4K3/8 w - - 0 1", false, "", "", 2},
        {"8/8/4k3/8/8/2BN4/4K3/8 w - - 0 1", false, "", "", 2},
        {"7k/5K1n/7B/8/8/8/8/8 w - - 0 1", false, "", "", 2},
        {"7k/5KBn/8/8/8/8/8/8 b - - 1 1", true, "1-0", "{White mates}", 0},
        {"8/8/4k3/8/8/2R5/4K3/8 w - - 0 1", false, "", "", 2},
        {"8/8/4k3/8/8/2Q5/4K3/8 w - - 0 1", false, "", "", 2},
        {"8/8/4k3/8/8/2R5/4K3/8 w - - 100 80", true, "1/2-1/2", "{Fifty moves rule}", 2},
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 80", true, "1-0", "{White mates}", 0},  // mate beats fifty
        {"8/8/4k3/8/8/2R5/4K3/8 w - - 99 80", false, "", "", 2},
        {"8/8/4k3/8/8/8/4KP2/8 w - - 0 1", false, "", "", 2},  // a pawn can still win
        {"R6k/8/5K2/8/8/8/8/8 b - - 0 1", false, "", "", 1},
    };
    for (const Case& c : cases) {
        auto pos = newPosition(c.fen);
        ASSERT_NE(pos, nullptr) << c.fen;
        Move best = 12345;
        GameOverInfo g = CheckGameOver(*pos, best);
        EXPECT_EQ(g.over, c.over) << c.fen;
        EXPECT_STREQ(g.result, c.result) << c.fen;
        EXPECT_STREQ(g.comment, c.comment) << c.fen;
        EXPECT_EQ(g.legalMoves, c.legalMoves) << c.fen;
        if (c.legalMoves == 0) {
            EXPECT_EQ(best, 12345u) << "no move to leave";
        } else {
            EXPECT_TRUE(makeMove(*pos, best)) << c.fen;
        }
    }
}

TEST(CheckGameOver, ThreefoldRepetition) {
    auto pos = newPosition();
    playMoves(*pos, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"});
    Move best = MOVE_NONE;
    EXPECT_FALSE(CheckGameOver(*pos, best).over);
    playMoves(*pos, {"f6g8"});
    GameOverInfo g = CheckGameOver(*pos, best);
    EXPECT_TRUE(g.over);
    EXPECT_STREQ(g.comment, "{Threefold repetition}");
    // Counting stops at the second legal move, and that one is left.
    const std::vector<Move> legal = legalMoves(*pos);
    ASSERT_GE(legal.size(), 2u);
    EXPECT_EQ(best, legal[1]);
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override { freshTable(); }
};

TEST_F(SearchTest, DepthOneFromTheStart) {
    auto e = newEngine();
    auto out = lines(searchOutput(*e, depthLimit(1)));
    ASSERT_EQ(out.size(), 2u);
    InfoLine info = parseInfo(out[0]);
    ASSERT_TRUE(info.valid) << out[0];
    EXPECT_EQ(info.depth, 1);
    EXPECT_GE(info.selDepth, 1);
    EXPECT_EQ(info.scoreKind, "cp");
    EXPECT_EQ(info.nodes, e->nodes.load());
    EXPECT_GE(info.nodes, 20u);
    EXPECT_EQ(info.tbHits, 0u);
    ASSERT_FALSE(info.pv.empty());
    EXPECT_EQ(out[1], "bestmove " + info.pv[0]);
    EXPECT_EQ(moveToText(e->bestMove), info.pv[0]);
}

// On the clock these are answered at once. Under a depth limit a single legal move also
// shows its value, searched to that depth, in one line before the answer.
TEST_F(SearchTest, PositionsThatNeedNoSearch) {
    struct Case {
        const char* fen;
        const char* output;     // on the clock
        const char* depthLine;  // the pattern of the line added under depth 5; nullptr: none
    };
    const Case cases[] = {
        {"R6k/8/5K2/8/8/8/8/8 b - - 0 1", "bestmove h8h7\n",
         "info depth 5 seldepth [0-9]+ score mate -2 time [0-9]+ nodes [0-9]+ tbhits 0 pv h8h7 a8f8 h7h6 f8h8"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}\n\nbestmove (none)\n", nullptr},
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", "1-0 {White mates}\n\nbestmove (none)\n", nullptr},
        {"7k/5KBn/8/8/8/8/8/8 b - - 1 1", "1-0 {White mates}\n\nbestmove (none)\n", nullptr},
        // Dead, with a single legal move: announced, and that move is the answer.
        {"k7/2K5/8/8/8/8/8/7B b - - 0 1", "1/2-1/2 {Insufficient material}\n\nbestmove a8a7\n",
         "info depth 5 seldepth [0-9]+ score cp 0 time [0-9]+ nodes [0-9]+ tbhits 0 pv a8a7"},
    };
    SearchLimits clock;
    clock.softMs = clock.hardMs = 60000;
    for (const Case& c : cases) {
        auto e = newEngine(c.fen);
        e->bestMove = makeMoveCode(52, 36, 0, 0, PAWN);  // left over from an earlier game
        EXPECT_EQ(searchOutput(*e, clock), c.output) << c.fen;

        e = newEngine(c.fen);
        e->bestMove = makeMoveCode(52, 36, 0, 0, PAWN);
        std::vector<std::string> out = lines(searchOutput(*e, depthLimit(5)));
        std::vector<std::string> expected = lines(c.output);
        if (c.depthLine) {
            ASSERT_EQ(out.size(), expected.size() + 1) << c.fen;
            EXPECT_TRUE(std::regex_match(out[out.size() - 2], std::regex(c.depthLine))) << out[out.size() - 2];
            out.erase(out.end() - 2);
        }
        EXPECT_EQ(out, expected) << c.fen;
    }
}

// A draw that leaves moves is announced, then searched as usual, so an interface that plays
// on gets the searched move and not the first one generated.
TEST_F(SearchTest, DrawsWithMovesLeftAreAnnouncedThenSearched) {
    struct Case {
        const char* fen;
        std::initializer_list<const char*> moves;
        const char* gameOver;  // nullptr: the game goes on
        const char* best;      // nullptr: any move the search settles on
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 100 80", {}, "1/2-1/2 {Fifty moves rule}", "d1d8"},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
         {"g1h1", "g8h8", "h1g1", "h8g8", "g1h1", "g8h8", "h1g1", "h8g8"},
         "1/2-1/2 {Threefold repetition}",
         "d1d8"},
        {"8/8/4k3/8/8/2B5/4K3/8 w - - 0 1", {}, "1/2-1/2 {Insufficient material}", nullptr},
        {"8/8/4k3/8/8/1B1B4/b3K3/8 b - - 0 1", {}, "1/2-1/2 {Insufficient material}", nullptr},
        // Mate is still possible with a minor piece on each side.
        {"7k/5K1n/7B/8/8/8/8/8 w - - 0 1", {}, nullptr, "h6g7"},
    };
    for (const Case& c : cases) {
        auto e = newEngine(c.fen);
        playMoves(e->position, c.moves);
        auto out = lines(searchOutput(*e, depthLimit(4)));
        ASSERT_GE(out.size(), 2u) << c.fen;
        size_t first = 0;
        if (c.gameOver) {
            ASSERT_GE(out.size(), 4u) << c.fen;
            EXPECT_EQ(out[0], c.gameOver) << c.fen;
            EXPECT_EQ(out[1], "") << c.fen;
            first = 2;
        }
        // Every line between is an iteration's result, the last one naming the reported move.
        for (size_t i = first; i + 1 < out.size(); i++)
            EXPECT_TRUE(parseInfo(out[i]).valid) << c.fen << ": " << out[i];
        const InfoLine last = parseInfo(out[out.size() - 2]);
        ASSERT_FALSE(last.pv.empty()) << c.fen;
        EXPECT_EQ(last.depth, 4) << c.fen;
        EXPECT_EQ(out.back(), "bestmove " + last.pv[0]) << c.fen;
        if (c.best) {
            EXPECT_EQ(out.back(), std::string("bestmove ") + c.best) << c.fen;
        }
        ClearTT();
    }
}

TEST_F(SearchTest, FindsMates) {
    struct Case {
        const char* fen;
        int depth;
        const char* score;
        const char* best;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, " score mate 1 ", "d1d8"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 3, " score mate 1 ", "h5f7"},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 5, " score mate 2 ", "d5f6"},
    };
    for (const Case& c : cases) {
        auto e = newEngine(c.fen);
        auto out = lines(searchOutput(*e, depthLimit(c.depth)));
        ASSERT_GE(out.size(), 2u);
        EXPECT_NE(out[out.size() - 2].find(c.score), std::string::npos) << out[out.size() - 2];
        EXPECT_EQ(out.back(), std::string("bestmove ") + c.best);
        ClearTT();
    }
}

TEST_F(SearchTest, SameSearchTwiceGivesTheSameTree) {
    const char* fen = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
    uint64_t nodes[2];
    Move best[2];
    auto e = newEngine(fen);
    for (int run = 0; run < 2; run++) {
        ClearTT();
        ResetForNewGame(*e);
        ASSERT_TRUE(setFromFen(e->position, fen));
        searchOutput(*e, depthLimit(7));
        nodes[run] = e->nodes.load();
        best[run] = e->bestMove;
    }
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(best[0], best[1]);
    EXPECT_GT(nodes[0], 1000u);
}

TEST_F(SearchTest, StopRules) {
    // No limit words: both time limits are 0, so the first clock reading stops the search and
    // the move from the game-over check stands.
    auto e = newEngine();
    const Move fallback = gameOverCheckMove(e->position);
    ASSERT_NE(fallback, MOVE_NONE);
    EXPECT_EQ(searchOutput(*e, SearchLimits{}), "bestmove " + moveToText(fallback) + "\n");

    // A node limit ends the search soon after the main searcher reaches it.
    SearchLimits tc;
    tc.nodeLimit = 5000;
    e = newEngine();
    auto out = lines(searchOutput(*e, tc));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().rfind("bestmove ", 0), 0u);
    EXPECT_GE(e->nodes.load(), 5000u);
    EXPECT_LT(e->nodes.load(), 6000u);

    // A depth limit prints one line per completed depth; repeated depths do not count.
    e = newEngine();
    out = lines(searchOutput(*e, depthLimit(4)));
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0].rfind("info depth 1 ", 0), 0u);
    EXPECT_EQ(out[out.size() - 2].rfind("info depth 4 ", 0), 0u);
    EXPECT_EQ(e->rootDepth, 4);

    // A move time ends the search once it has passed.
    tc = SearchLimits{};
    tc.softMs = tc.hardMs = 100;
    e = newEngine();
    uint32_t start = NowMs();
    out = lines(searchOutput(*e, tc));
    EXPECT_GE(NowMs() - start, 100u);
    EXPECT_LT(NowMs() - start, 5000u);
    EXPECT_EQ(out.back().rfind("bestmove ", 0), 0u);
}

// After a score inside the window the next depth searches 15 either side of it; a score on
// or beyond an edge is reported as the bound it is, and the same depth follows with the full
// window.
TEST_F(SearchTest, AspirationWindowsAndTheirRepeats) {
    auto e = newEngine();
    auto out = lines(searchOutput(*e, depthLimit(8)));
    ASSERT_GE(out.size(), 2u);
    ASSERT_EQ(out.back().rfind("bestmove ", 0), 0u);
    int alpha = -SCORE_INF, beta = SCORE_INF, expectedDepth = 1, repeats = 0;
    for (size_t i = 0; i + 1 < out.size(); i++) {
        // A slow build runs long enough for progress and speed lines; only results count here.
        if (out[i].find(" currmove ") != std::string::npos || out[i].find(" nps ") != std::string::npos) continue;
        InfoLine info = parseInfo(out[i]);
        ASSERT_TRUE(info.valid) << out[i];
        ASSERT_EQ(info.scoreKind, "cp") << out[i];
        EXPECT_EQ(info.depth, expectedDepth) << out[i];
        if (alpha < info.score && info.score < beta) {
            EXPECT_EQ(info.bound, "") << out[i];
            alpha = info.score - 15;
            beta = info.score + 15;
            expectedDepth++;
        } else {
            EXPECT_EQ(info.bound, info.score >= beta ? "lowerbound" : "upperbound") << out[i];
            alpha = -SCORE_INF;
            beta = SCORE_INF;
            repeats++;
        }
    }
    EXPECT_EQ(expectedDepth, 9);
    EXPECT_GT(repeats, 0) << "no iteration left its window: the position no longer tests the repeat";
}

// An iteration that fails high hands on its move, even when the search stops while that
// depth is searched again with the full window.
TEST_F(SearchTest, FailHighAtTheRootKeepsItsMove) {
    // The narrow search alone: its node count and the move that beat beta.
    const int beta = -1000;
    auto e = newEngine();
    e->limits = depthLimit(3);
    ASSERT_GE(SearchRoot(*e, -SCORE_INF, beta, 3), beta);
    const uint64_t narrowNodes = e->nodes.load();
    const std::string failHigh = moveToText(e->pv[0][0]);
    // Without the rule the move of the game-over check would stand, which must differ.
    ASSERT_NE(failHigh, moveToText(gameOverCheckMove(e->position)));

    // The same start with a node limit one past it stops in the full-window search.
    ClearTT();
    SearchLimits tc;
    tc.nodeLimit = narrowNodes + 1;
    e = newEngine();
    auto out = lines(searchOutput(*e, tc, 3, -SCORE_INF, beta));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "bestmove " + failHigh);
    EXPECT_LT(e->nodes.load(), narrowNodes + 100);
}

TEST_F(SearchTest, NodeCounterAndPrincipalVariation) {
    auto e = newEngine("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    auto out = lines(searchOutput(*e, depthLimit(5)));
    ASSERT_GE(out.size(), 2u);
    InfoLine info = parseInfo(out[out.size() - 2]);
    ASSERT_TRUE(info.valid) << out[out.size() - 2];
    EXPECT_EQ(info.nodes, e->nodes.load());
    // Every move of the reported line is legal in turn.
    ASSERT_FALSE(info.pv.empty());
    for (const std::string& text : info.pv) {
        Move mv = parseMove(text, e->position);
        ASSERT_NE(mv, MOVE_NONE) << text << " in " << out[out.size() - 2];
        ASSERT_TRUE(makeMove(e->position, mv));
    }
}

TEST_F(SearchTest, WorkersTakeEqualRootMovesInReverseOrder) {
    MoveList generated;
    // The second position has two moves (one of them illegal), the fewest that can be reversed.
    for (const char* fen : {START_FEN, "7k/8/8/8/8/1p6/1P6/K7 w - - 0 1"}) {
        for (int isMain : {1, 0}) {
            auto e = newEngine(fen);
            generateAll(e->position, generated);
            e->isMain = static_cast<uint8_t>(isMain);
            // Fresh tables give every quiet root move the score 0, so picking keeps the list order.
            SearchRoot(*e, -SCORE_INF, SCORE_INF, 1);
            ASSERT_EQ(e->moveLists[0].count, generated.count);
            const uint64_t n = generated.count;
            for (uint64_t i = 0; i < n; i++)
                EXPECT_EQ(e->moveLists[0].entries[i].move, generated.entries[isMain ? i : n - 1 - i].move)
                    << fen << " " << i;
            ClearTT();
        }
    }
}

class AlphaBetaTest : public SearchTest {};

TEST_F(AlphaBetaTest, FiftyMoveRuleAndMate) {
    // At depth 1 the moves are scored by the quiescence search, which knows no such rule:
    // the node itself draws at 100 and not before. The counter is not in the key, so each
    // search starts from an empty table.
    auto e = newEngine("8/8/4k3/8/8/2R5/4K3/8 w - - 99 80");
    EXPECT_GT(AlphaBeta(*e, -SCORE_INF, SCORE_INF, 1, 1, false, true), 300);
    ClearTT();
    e = newEngine("8/8/4k3/8/8/2R5/4K3/8 w - - 100 80");
    EXPECT_EQ(AlphaBeta(*e, -SCORE_INF, SCORE_INF, 1, 1, false, true), 0);
    ClearTT();
    EXPECT_EQ(AlphaBeta(*e, -SCORE_INF, SCORE_INF, 3, 1, false, true), 0);
    e = newEngine("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 80");
    EXPECT_EQ(AlphaBeta(*e, -SCORE_INF, SCORE_INF, 1, 1, false, true), 1 - SCORE_MATE);
    EXPECT_EQ(AlphaBeta(*e, -SCORE_INF, SCORE_INF, 0, 4, false, true), 4 - SCORE_MATE);
}

TEST_F(AlphaBetaTest, RepetitionScoresZeroExceptAfterANullMove) {
    auto e = newEngine();
    playMoves(e->position, {"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(AlphaBeta(*e, 10, 20, 3, 2, false, true), 0);
    EXPECT_GE(AlphaBeta(*e, 10, 20, 3, 2, true, true), 10);
    EXPECT_EQ(e->position.undoCount, 4);
}

// No mate can come in a dead position, so every node of the tree scores it as a draw, and a
// capture into one, at the horizon as well as above it, is worth a draw and not the piece.
TEST_F(AlphaBetaTest, DeadPositionsAreDraws) {
    struct Case {
        const char* fen;
        bool dead;  // the position itself; otherwise a capture leads into one
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/2B1K3 w - - 0 1", true},
        {"8/8/8/4k3/8/8/8/2N1K3 b - - 0 1", true},
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", true},
        {"5b2/8/8/4k3/8/8/8/2B1K3 w - - 0 1", true},  // bishops of one colour, one on each side
        {"8/8/8/4k3/8/8/1r6/K2N4 w - - 0 1", false},  // takes the rook: a knight alone
        {"8/8/8/4k3/8/8/6b1/K6R b - - 0 1", false},  // takes the rook: a bishop alone
    };
    for (const Case& c : cases) {
        auto e = newEngine(c.fen);
        EXPECT_EQ(isDeadPosition(e->position), c.dead) << c.fen;
        for (int depth : {0, 1, 4}) {
            EXPECT_EQ(AlphaBeta(*e, -SCORE_INF, SCORE_INF, depth, 2, false, true), 0) << c.fen << " depth " << depth;
            ClearTT();
        }
        EXPECT_EQ(Quiescence(*e, -SCORE_INF, SCORE_INF, 2), 0) << c.fen;
        ClearTT();
    }
    // Mate can still be made with two knights, so the evaluation decides there.
    auto e = newEngine("8/8/8/4k3/8/8/8/2NNK3 w - - 0 1");
    EXPECT_FALSE(isDeadPosition(e->position));
    EXPECT_GT(AlphaBeta(*e, -SCORE_INF, SCORE_INF, 4, 2, false, true), 300);
}

TEST_F(AlphaBetaTest, QuiescenceStandPatAndMate) {
    auto e = newEngine("8/8/4k3/8/8/2R5/4K3/8 w - - 0 1");
    const int eval = Evaluate(e->position, *e->attackMap, e->position.pawnTable);
    EXPECT_EQ(Quiescence(*e, -SCORE_INF, eval, 3), eval);       // stand pat at beta
    EXPECT_EQ(Quiescence(*e, -SCORE_INF, eval - 50, 3), eval);  // fail-soft: not beta
    EXPECT_EQ(Quiescence(*e, eval + 500, eval + 600, 3), eval);  // nothing to capture: below alpha
    EXPECT_EQ(e->nodes.load(), 0u);

    // The only capture loses the queen to a pawn: not searched.
    e = newEngine("4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1");
    const int eval2 = Evaluate(e->position, *e->attackMap, e->position.pawnTable);
    EXPECT_EQ(Quiescence(*e, -SCORE_INF, SCORE_INF, 1), eval2);
    EXPECT_EQ(e->nodes.load(), 0u);

    e = newEngine("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1");
    EXPECT_EQ(Quiescence(*e, -SCORE_INF, SCORE_INF, 5), 5 - SCORE_MATE);
}

}  // namespace
