/*
 * Checks that an Engine starts from a known state whatever memory it is built in, that clearing
 * reaches the worker engines too, and that changing the worker count keeps or renews them as
 * expected. The state under test is a set of plain arrays, so they are compared and checked for
 * zero byte by byte. The reset test relies on two helpers that must agree: one marks a set of
 * tables, the other demands that the same tables are zero again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "search/workers.h"
#include "searchtestutil.h"

namespace {

// Taking the array by reference keeps its full type, so sizeof covers all dimensions even though N
// is only the outermost one.
template <typename T, size_t N>
bool allZero(const T (&table)[N]) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&table);
    return std::all_of(p, p + sizeof(table), [](unsigned char c) { return c == 0; });
}

// An engine built over memory that held anything else must come out as one built anywhere
// else: every table the search reads starts from nothing, and both search alike. (Fresh pages
// from the system are zero, so a table the constructor forgot would pass unseen elsewhere.)
TEST(EngineTest, ConstructionLeavesNothingOfThePreviousMemory) {
    constexpr size_t ALIGN = alignof(Engine) > 64 ? alignof(Engine) : 64;
    // Rounds the size up to a multiple of ALIGN: with ALIGN 64, 130 bytes become (130 + 63) / 64 *
    // 64 = 192.
    const size_t bytes = (sizeof(Engine) + ALIGN - 1) / ALIGN * ALIGN;
    // The language's aligned allocation, which Windows' runtime lacks std::aligned_alloc for.
    void* memory = ::operator new(bytes, std::align_val_t{ALIGN}, std::nothrow);
    ASSERT_NE(memory, nullptr);
    // A nonzero fill makes a byte the constructor skips differ from zero.
    std::memset(memory, 0xA5, bytes);
    Engine* dirtyBuilt = ::new (memory) Engine();
    auto plain = std::make_unique<Engine>();

    Engine& d = *dirtyBuilt;
    Engine& p = *plain;
    struct Region {
        const char* name;
        const void* built;
        const void* plain;
        size_t size;
    };
    // The parameters are references, so sizeof a is the size of the whole table, not of a pointer.
    auto region = [](const char* name, const auto& a, const auto& b) { return Region{name, &a, &b, sizeof a}; };
    const Region regions[] = {
        region("moveLists", d.moveLists, p.moveLists),    region("pv", d.pv, p.pv),
        region("pvLength", d.pvLength, p.pvLength),       region("killers", d.killers, p.killers),
        region("history", d.history, p.history),          region("moveStack", d.moveStack, p.moveStack),
        region("pieceStack", d.pieceStack, p.pieceStack), region("evalStack", d.evalStack, p.evalStack),
        region("counterHistory", d.counterHistory, p.counterHistory),
        region("followupHistory", d.followupHistory, p.followupHistory),
        region("reductions", d.reductions, p.reductions), region("quietMoves", d.quietMoves, p.quietMoves),
    };
    for (const Region& r : regions) EXPECT_EQ(std::memcmp(r.built, r.plain, r.size), 0) << r.name;
    // The comparison above only shows that both engines agree; this shows that what they agree on
    // is zero. The reduction table is left out because its proper contents are not zero.
    EXPECT_TRUE(allZero(p.history) && allZero(p.killers) && allZero(p.counterHistory) &&
                allZero(p.followupHistory) && allZero(p.moveStack) && allZero(p.pieceStack) && allZero(p.evalStack));
    for (Engine* e : {&d, &p}) {
        EXPECT_EQ(e->nodes.load(), 0u);
        EXPECT_EQ(e->tbHits.load(), 0u);
        EXPECT_EQ(e->flags.load(), 0);
        EXPECT_EQ(e->isMain, 0);
        EXPECT_EQ(e->limits.syzygyProbeDepth, 0);
        EXPECT_EQ(e->jobDepth.load(), 0);
        EXPECT_EQ(e->workerStop.load(), 0);
        EXPECT_EQ(e->workerQuit.load(), 0);
        EXPECT_EQ(e->bestMove, MOVE_NONE);
        EXPECT_EQ(e->workerCount, 0u);
        EXPECT_TRUE(e->workers.empty());
        EXPECT_FALSE(e->searchThread.joinable());
        EXPECT_NE(e->attackMap, nullptr);
        EXPECT_EQ(e->position.undoCount, 0);
        // A pawn cache that was never filled matches no structure.
        EXPECT_EQ(e->position.pawnTable.entries[12345].key, 0u);
    }

    // Both search the same tree from the same table.
    SearchOutputQuiet = true;
    uint64_t nodes[2];
    Move best[2];
    // Round 0 searches with the engine built over the filled memory, round 1 with the plain one.
    // The table is renewed each time so the second search cannot profit from entries of the first.
    for (int k = 0; k < 2; k++) {
        Engine& e = k == 0 ? d : p;
        freshTable();
        ASSERT_TRUE(setFromFen(e.position, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
        e.isMain = 1;
        IterativeDeepening(e, depthLimit(6), 1, -SCORE_INF, SCORE_INF);
        nodes[k] = e.nodes.load();
        best[k] = e.bestMove;
    }
    SearchOutputQuiet = false;
    // Equal node counts are a finer test than equal moves: a stray history value could change the
    // move order and the tree yet leave the best move alone.
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(best[0], best[1]);
    EXPECT_NE(best[0], MOVE_NONE);

    // Placement new leaves destruction to the caller: the destructor runs first, then the storage
    // goes back with the alignment it was requested with.
    dirtyBuilt->~Engine();
    ::operator delete(memory, std::align_val_t{ALIGN});
}

// Each value belongs to the column at the same position: in the row for depth 8, position 8 is
// column 16, so reductions[8][16] must be 3.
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
    // Along a row the reduction may stay level or grow, but not shrink. Starting at 2 keeps column
    // 0 out of the comparison.
    for (int d = 1; d < 64; d++)
        for (int m = 2; m < 64; m++) EXPECT_GE(e->reductions[d][m], e->reductions[d][m - 1]);
}

// Puts one nonzero value in each table that clean() inspects; a table added to one belongs in the
// other.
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
    // ClearHistory must leave the killers alone, and the counter history must outlast ClearKillers
    // as well; only the full reset wipes them all.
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
    // A marker beside the saved pointer: a rebuilt worker might land at the same address, but it
    // would not hold this 3.
    e->workers[0]->history[0][1][2] = 3;
    SetWorkerCount(*e, 4);  // same count: the same workers stay
    EXPECT_EQ(e->workers[0].get(), first);
    EXPECT_EQ(e->workers[0]->history[0][1][2], 3);
    SetWorkerCount(*e, 2);
    ASSERT_EQ(e->workers.size(), 2u);
    // Shrinking from 4 to 2 must not carry over the marker, even though worker 0 is within the new
    // count.
    EXPECT_EQ(e->workers[0]->history[0][1][2], 0);
    EXPECT_EQ(e->workers[0]->limits.syzygyProbeDepth, 0);
    SetWorkerCount(*e, 0);
    EXPECT_TRUE(e->workers.empty());
    EXPECT_TRUE(e->workerThreads.empty());
}

}  // namespace
