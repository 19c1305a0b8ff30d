#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "searchtestutil.h"

namespace {

template <typename T, size_t N>
bool allZero(const T (&table)[N]) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&table);
    return std::all_of(p, p + sizeof(table), [](unsigned char c) { return c == 0; });
}

TEST(EngineTest, FreshEngine) {
    auto e = std::make_unique<Engine>();
    EXPECT_EQ(e->nodes.load(), 0u);
    EXPECT_EQ(e->tbHits.load(), 0u);
    EXPECT_EQ(e->pollCount, 1023);
    EXPECT_EQ(e->startTime, 0u);
    EXPECT_EQ(e->flags.load(), 0);
    EXPECT_EQ(e->rootDepth, 0);
    EXPECT_EQ(e->syzygyProbeDepth, 0);
    EXPECT_EQ(e->selDepth, 0);
    EXPECT_EQ(e->limits.softMs, 1000u);
    EXPECT_EQ(e->limits.hardMs, 1000u);
    EXPECT_FALSE(e->limits.infinite);
    EXPECT_EQ(e->limits.depthLimit, 0u);
    EXPECT_EQ(e->limits.nodeLimit, 0u);
    EXPECT_FALSE(e->searchThread.joinable());
    EXPECT_NE(e->attackMap, nullptr);
    EXPECT_EQ(e->isMain, 0);
    EXPECT_EQ(e->workerCount, 0u);
    EXPECT_TRUE(e->workers.empty());
    EXPECT_TRUE(e->workerThreads.empty());
    EXPECT_EQ(e->jobDepth.load(), 0);
    EXPECT_EQ(e->jobAlpha, -50000);
    EXPECT_EQ(e->jobBeta, 50000);
    EXPECT_EQ(e->bestMove, MOVE_NONE);
    EXPECT_EQ(e->workerStop.load(), 0);
    EXPECT_EQ(e->workerQuit.load(), 0);
    EXPECT_TRUE(allZero(e->moveLists));
    EXPECT_TRUE(allZero(e->pv));
    EXPECT_TRUE(allZero(e->killers));
    EXPECT_TRUE(allZero(e->history));
    EXPECT_TRUE(allZero(e->moveStack));
    EXPECT_TRUE(allZero(e->pieceStack));
    EXPECT_TRUE(allZero(e->evalStack));
    EXPECT_TRUE(allZero(e->counterHistory));
    EXPECT_TRUE(allZero(e->followupHistory));
    EXPECT_EQ(e->position.undoCount, 0);
}

TEST(EngineTest, ReductionTable) {
    auto e = std::make_unique<Engine>();
    const int columns[] = {1, 2, 3, 4, 5, 6, 8, 10, 16, 32, 63};
    struct Row {
        int depth;
        int values[11];
    };
    const Row rows[] = {
        {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {2, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
        {3, {0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2}}, {4, {0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3}},
        {8, {0, 1, 1, 2, 2, 2, 2, 2, 3, 3, 4}}, {16, {0, 1, 2, 2, 2, 2, 3, 3, 4, 5, 5}},
        {32, {0, 1, 2, 2, 3, 3, 3, 4, 5, 6, 7}}, {63, {0, 2, 2, 3, 3, 4, 4, 4, 5, 7, 8}},
    };
    for (const Row& r : rows)
        for (int i = 0; i < 11; i++)
            EXPECT_EQ(e->reductions[r.depth][columns[i]], r.values[i]) << r.depth << "," << columns[i];
    for (int m = 1; m < 64; m++) EXPECT_EQ(e->reductions[1][m], 0);
    for (int d = 1; d < 64; d++)
        for (int m = 2; m < 64; m++) EXPECT_GE(e->reductions[d][m], e->reductions[d][m - 1]);
}

void dirty(Engine& e) {
    e.history[1][2][3] = 5;
    e.killers[4][1] = 77;
    e.counterHistory[3][4][5][6] = -9;
    e.followupHistory[13][63][2][0] = 11;
    e.moveStack[131] = 5;
    e.pieceStack[7] = 3;
    e.evalStack[9] = 100;
}

bool clean(Engine& e) {
    return allZero(e.history) && allZero(e.killers) && allZero(e.counterHistory) && allZero(e.followupHistory) &&
           allZero(e.moveStack) && allZero(e.pieceStack) && allZero(e.evalStack);
}

TEST(EngineTest, NewGameClearsMainAndWorkers) {
    auto e = std::make_unique<Engine>();
    SetWorkerCount(*e, 2);
    ASSERT_EQ(e->workers.size(), 2u);
    dirty(*e);
    for (auto& w : e->workers) dirty(*w);
    ClearHistory(*e);
    EXPECT_EQ(e->history[1][2][3], 0);
    EXPECT_EQ(e->workers[1]->history[1][2][3], 0);
    EXPECT_EQ(e->killers[4][1], 77u);
    ClearKillers(*e);
    EXPECT_EQ(e->workers[0]->killers[4][1], 0u);
    EXPECT_EQ(e->counterHistory[3][4][5][6], -9);
    ResetForNewGame(*e);
    EXPECT_TRUE(clean(*e));
    for (auto& w : e->workers) EXPECT_TRUE(clean(*w));
}

TEST(EngineTest, WorkerCountChanges) {
    auto e = std::make_unique<Engine>();
    SetWorkerCount(*e, 4);
    ASSERT_EQ(e->workerCount, 4u);
    ASSERT_EQ(e->workerThreads.size(), 4u);
    for (auto& t : e->workerThreads) EXPECT_TRUE(t.joinable());
    Engine* first = e->workers[0].get();
    e->workers[0]->history[0][1][2] = 3;
    SetWorkerCount(*e, 4);  // same count: the same workers stay
    EXPECT_EQ(e->workers[0].get(), first);
    EXPECT_EQ(e->workers[0]->history[0][1][2], 3);
    SetWorkerCount(*e, 2);
    ASSERT_EQ(e->workers.size(), 2u);
    EXPECT_EQ(e->workers[0]->history[0][1][2], 0);
    EXPECT_EQ(e->workers[0]->syzygyProbeDepth, 0);
    SetWorkerCount(*e, 0);
    EXPECT_TRUE(e->workers.empty());
    EXPECT_TRUE(e->workerThreads.empty());
}

}  // namespace
