#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board/makemove.h"
#include "search/alphabeta.h"
#include "search/workers.h"
#include "searchtestutil.h"
#include "search/settings.h"
#include "search/tablebase.h"
#include "uci/commands.h"
#include "uci/tokens.h"

namespace {

using namespace std::chrono_literals;

// Posts a job to the main engine through the go command itself.
void go(Engine& e, const std::string& words) { GoCommand(e, splitTokens("go " + words, " ")); }

// Waits for a condition that a search thread brings about; the limit only keeps a broken
// search from hanging the suite.
template <typename Condition>
bool waitFor(Condition done, std::chrono::milliseconds limit = 60000ms) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool waitIdle(Engine& e) {
    return waitFor([&e] { return e.jobDepth.load() == 0; });
}

class ThreadsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { freshTable(1 << 18); }
};

TEST_P(ThreadsTest, DepthLimitedSearchUsesTheWorkers) {
    const int workers = GetParam() - 1;
    auto e = newEngine("r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1");
    SetWorkerCount(*e, workers);
    testing::internal::CaptureStdout();
    go(*e, "depth 8");
    ASSERT_TRUE(waitIdle(*e));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("info depth 8 "), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.rfind("bestmove ")), "bestmove " + moveToText(e->bestMove) + "\n");
    uint64_t workerNodes = 0;
    for (auto& w : e->workers) {
        EXPECT_EQ(w->jobDepth.load(), 0);
        EXPECT_GT(w->nodes.load(), 0u);
        EXPECT_LE(w->nodesCollected, w->nodes.load());
        workerNodes += w->nodesCollected;
    }
    EXPECT_GT(e->nodes.load(), workerNodes);

    // A search that ends at depth 1 starts no worker and counts none of their old nodes.
    std::vector<uint64_t> collected;
    for (auto& w : e->workers) collected.push_back(w->nodesCollected);
    testing::internal::CaptureStdout();
    go(*e, "depth 1");
    ASSERT_TRUE(waitIdle(*e));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" nodes " + std::to_string(e->nodes.load()) + " "), std::string::npos) << out;
    for (size_t i = 0; i < e->workers.size(); i++) EXPECT_EQ(e->workers[i]->nodesCollected, collected[i]);
    EXPECT_LT(e->nodes.load(), 1000u);
}

TEST_P(ThreadsTest, InfiniteSearchStopsOnRequest) {
    auto e = newEngine();
    SetWorkerCount(*e, GetParam() - 1);
    testing::internal::CaptureStdout();
    go(*e, "infinite");
    // Well past the iterations a depth or node limit would stop at, it is still searching.
    ASSERT_TRUE(waitFor([&e] { return e->nodes.load() > 200000; }));
    EXPECT_EQ(e->jobDepth.load(), 1) << "an infinite search waits for stop";
    StopSearch(*e);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(out.rfind("bestmove ")), "bestmove " + moveToText(e->bestMove) + "\n");
    EXPECT_EQ(e->jobDepth.load(), 0);
    for (auto& w : e->workers) EXPECT_EQ(w->jobDepth.load(), 0);

    // The same threads take the next job.
    testing::internal::CaptureStdout();
    go(*e, "depth 3");
    ASSERT_TRUE(waitIdle(*e));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("info depth 3 "), std::string::npos) << out;
}

TEST_P(ThreadsTest, SingleReplyWaitsForStopWhenInfinite) {
    auto e = newEngine("R6k/8/5K2/8/8/8/8/8 b - - 0 1");
    SetWorkerCount(*e, GetParam() - 1);
    testing::internal::CaptureStdout();
    go(*e, "infinite");
    // The search has begun once it has set its flags; with one reply it then only waits.
    ASSERT_TRUE(waitFor([&e] { return (e->flags.load() & INFINITE) != 0; }));
    EXPECT_EQ(e->jobDepth.load(), 1) << "an infinite search reports only after stop";
    StopSearch(*e);
    EXPECT_EQ(e->jobDepth.load(), 0);
    // Before it waits, an analysis shows the reply's value, unless the stop came first.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string best = "bestmove h8h7\n";
    ASSERT_GE(out.size(), best.size()) << out;
    EXPECT_EQ(out.substr(out.size() - best.size()), best);
    const std::string before = out.substr(0, out.size() - best.size());
    if (!before.empty()) {
        EXPECT_TRUE(std::regex_match(before, std::regex("info depth [0-9]+ seldepth [0-9]+ score (cp|mate) -[0-9]+ "
                                                         "time [0-9]+ nodes [0-9]+ tbhits 0 pv h8h7( [a-h1-8]{4})*\n")))
            << before;
    }
}

// The SyzygyProbeDepth option tunes the main search only; the workers, which take the main
// search's limits, still probe at every depth the tree allows.
TEST(Workers, OnlyTheMainSearchTakesTheProbeDepthOption) {
    freshTable();
    auto e = newEngine("r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1");
    SetWorkerCount(*e, 2);
    testing::internal::CaptureStdout();
    SetOptionCommand(*e, "setoption name SyzygyProbeDepth value 9");
    go(*e, "depth 6");
    ASSERT_TRUE(waitIdle(*e));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e->limits.syzygyProbeDepth, 9);
    for (auto& w : e->workers) {
        EXPECT_GT(w->nodes.load(), 0u);
        EXPECT_EQ(w->limits.syzygyProbeDepth, 0);
    }
    EngineSettings = Settings{};
}

// A finished search leaves its workers stopped; the next one must start them afresh, or
// every search after the first would run on the main thread alone.
TEST(Workers, StartingClearsTheLastSearchsStop) {
    freshTable();
    auto e = newEngine();
    SetWorkerCount(*e, 2);
    for (auto& w : e->workers) w->setFlag(STOP_DECIDED);
    e->limits = SearchLimits{};
    e->flags.store(TIME_LIMITED);
    StartWorkers(*e);
    // Workers search without limits of their own, so only the main search's stop ends them,
    // in the two halves a search ends with.
    for (auto& w : e->workers) {
        EXPECT_FALSE(w->stopping());
        EXPECT_EQ(w->workerStop.load(), 0);
    }
    SignalWorkersToStop(*e);
    WaitForWorkers(*e);
    for (auto& w : e->workers) {
        EXPECT_TRUE(w->stopping());
        EXPECT_EQ(w->jobDepth.load(), 0);
    }
}

// Workers search the root moves the main search kept: those searchmoves lists, in its order,
// or in a root the tables decide, where the search looks on for a mate, those that keep the
// tables' result (each found here by probing the position after it).
TEST(Workers, SearchTheMainSearchsRootMoves) {
    struct Case {
        const char* fen;
        const char* go;
        std::vector<std::string> listed;  // empty: the moves that keep the tables' win
    };
    const Case cases[] = {
        {START_FEN, "depth 6 searchmoves h2h4 a2a3 g1f3", {"h2h4", "a2a3", "g1f3"}},
        {"8/8/8/4k3/8/8/2KP4/8 w - - 0 1", "depth 6", {}},
        {"8/8/8/8/4k3/R7/8/4K3 w - - 0 1", "depth 6 searchmoves a3d3 a3a8 e1d2 a3e3", {}},
    };
    for (const Case& c : cases) {
        if (c.listed.empty()) {
            REQUIRE_SHARED("syzygy");
            testing::internal::CaptureStdout();
            InitTablebases(sharedDir() + "/syzygy");
            testing::internal::GetCapturedStdout();
        }
        freshTable();
        auto e = newEngine(c.fen);
        SetWorkerCount(*e, 2);
        testing::internal::CaptureStdout();
        go(*e, c.go);
        ASSERT_TRUE(waitIdle(*e));
        testing::internal::GetCapturedStdout();

        std::vector<std::string> expected = c.listed;
        if (expected.empty()) {
            // The legal moves (those listed, where searchmoves lists some) after which the
            // opponent loses.
            const Tokens words = splitTokens(c.go, " ");
            MoveList legal;
            generateLegal(e->position, legal);
            size_t candidates = 0;
            for (uint64_t i = 0; i < legal.count; i++) {
                const Move m = legal.entries[i].move;
                const std::string text = moveToText(m);
                if (words.size() > 2 && std::find(words.begin() + 2, words.end(), text) == words.end()) continue;
                candidates++;
                int wdl = 99;
                ASSERT_TRUE(makeMove(e->position, m));
                Move reply;
                ASSERT_TRUE(ProbeRoot(e->position, reply, wdl)) << text;
                unmakeMove(e->position);
                if (wdl == -2) expected.push_back(text);
            }
            ASSERT_FALSE(expected.empty()) << c.fen;
            ASSERT_LT(expected.size(), candidates) << "the tables leave no move out: " << c.go;
        }
        std::vector<std::string> kept;
        for (int i = 0; i < e->rootMoveCount; i++) kept.push_back(moveToText(e->rootMoves[i].move));
        if (c.listed.empty()) {
            std::sort(kept.begin(), kept.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(kept, expected) << c.fen << " " << c.go;
        for (auto& w : e->workers) {
            ASSERT_EQ(w->rootMoveCount, e->rootMoveCount) << c.go;
            for (int i = 0; i < w->rootMoveCount; i++) EXPECT_EQ(w->rootMoves[i].move, e->rootMoves[i].move) << c.go;
            EXPECT_TRUE(w->rootNarrowed) << c.go;
        }
    }
    InitTablebases("<empty>");
}

// Every search thread gets the system's default stack (1 MiB is usual on Windows), and the
// deepest recursion the search allows must fit it. With every continuation counted as strong,
// the first quiet moves of each node are extended, so the first lines run to the ply limit.
TEST(Workers, SearchToThePlyLimitFitsAThreadsStack) {
    freshTable();
    auto e = newEngine("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8");
    for (auto& a : e->counterHistory)
        for (auto& b : a)
            for (auto& c : b)
                for (int32_t& v : c) v = 1 << 24;
    std::memcpy(e->followupHistory, e->counterHistory, sizeof(e->counterHistory));
    e->limits = SearchLimits{};
    e->limits.nodeLimit = 300000;
    std::thread worker([&e] { AlphaBeta(*e, -SCORE_INF, SCORE_INF, 3, 1, false, true); });
    worker.join();
    EXPECT_EQ(e->selDepth, MAX_PLY - 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadsTest, ::testing::Values(1, 3, 5),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
