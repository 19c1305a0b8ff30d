/*
 * Checks the transposition table through the global TT: what a store writes into a slot, which
 * probes get it back, when an entry may be overwritten, and how clearing and reallocating treat
 * the contents. StoreTT packs an entry into two words of the slot that the key selects by
 * remainder, and ProbeTT returns it with the score adjusted to the reader's ply. Size, age and
 * contents of TT outlive a test, so the fixture starts each of its tests on a fresh table, and
 * tests without it allocate the table they need. TT.age must be set before a store, because
 * replacement compares it with the age in the slot.
 */
#include <gtest/gtest.h>

#include "searchtestutil.h"

namespace {

// Must not be zero: an emptied slot answers a probe for key 0, so the checks for a miss would
// fail.
constexpr uint64_t KEY = 0x123456789ABCDEF0ULL;

class TTTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshTable();
        // Age 1 leaves 0 free to stand for an earlier search.
        TT.age = 1;
    }
};

// A mate score is moved by the storing ply on the way in and by the reading ply on the way out.
// 32760 at ply 5 is stored as 32765 and reads as 32762 at ply 3. On the negative side -32718 at
// ply 2 becomes -32720, while -32717 is kept unchanged at every ply.
TEST_F(TTTest, MateScoresAreStoredFromTheNode) {
    struct Case {
        int score, storePly, stored, readPly, read;
    };
    const Case cases[] = {
        {32760, 5, 32765, 3, 32762},   {32760, 5, 32765, 5, 32760},  {-32758, 4, -32762, 10, -32752},
        {32700, 7, 32700, 0, 32700},   {32700, 0, 32700, 9, 32700},  {22632, 7, 22632, 3, 22632},
        {-32718, 2, -32720, 2, -32718}, {32718, 0, 32718, 0, 32718}, {0, 5, 0, 60, 0},
        {32717, 3, 32717, 1, 32717},   {-32717, 3, -32717, 1, -32717},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScoreToTT(c.score, c.storePly), c.stored) << c.score << " at " << c.storePly;
        ASSERT_TRUE(StoreTT(MOVE_NONE, c.score, 5, c.storePly, BOUND_EXACT, KEY));
        uint64_t data = ttSlot(KEY).data.load();
        // The low 17 bits hold the score plus 65536, which keeps negative scores out of the other
        // fields: -32762 is kept as 32774.
        EXPECT_EQ(static_cast<int>(data & 0x1FFFF) - 65536, c.stored) << c.score;
        TTHit hit;
        ASSERT_TRUE(ProbeTT(KEY, c.readPly, hit));
        EXPECT_EQ(hit.score, c.read) << c.score << " read at " << c.readPly;
        ClearTT();
        // ClearTT has put the age back to 0.
        TT.age = 1;
    }
}

TEST_F(TTTest, EntryFieldsRoundTrip) {
    auto pos = newPosition();
    Move m = parseMove("g1f3", *pos);
    ASSERT_TRUE(StoreTT(m, -123, 9, 3, BOUND_LOWER, KEY));
    uint64_t data = ttSlot(KEY).data.load();
    // The second word is the key XORed with the data, so the key is recovered only from two words
    // that belong together. Halves of two different stores would in general yield some other key.
    EXPECT_EQ(data ^ ttSlot(KEY).check.load(), KEY);
    EXPECT_EQ((data >> 17) & 31, 0u);
    EXPECT_EQ(data >> 56, 1u);  // age
    TTHit hit;
    ASSERT_TRUE(ProbeTT(KEY, 0, hit));
    EXPECT_EQ(hit.move, m);
    EXPECT_EQ(hit.depth, 9);
    EXPECT_EQ(hit.bound, BOUND_LOWER);
    EXPECT_EQ(hit.score, -123);
    EXPECT_FALSE(ProbeTT(KEY ^ 1, 0, hit));
}

// A bound settles a node only on the side of the window it proves; the edges count.
TEST(TTCutoff, BoundsSettleOnlyTheSideTheyProve) {
    struct Case {
        int bound, score, alpha, beta;
        bool cuts;
    };
    // With the window -10..10, a lower bound of 10 reaches beta and cuts, while 9 leaves the true
    // value open. An exact score cuts even inside the window.
    const Case cases[] = {
        {BOUND_EXACT, 5, -10, 10, true},   {BOUND_EXACT, 50, -10, 10, true},
        {BOUND_LOWER, 10, -10, 10, true},  {BOUND_LOWER, 9, -10, 10, false},
        {BOUND_LOWER, -20, -10, 10, false}, {BOUND_UPPER, -10, -10, 10, true},
        {BOUND_UPPER, -9, -10, 10, false},  {BOUND_UPPER, 20, -10, 10, false},
    };
    for (const Case& c : cases) {
        // Filled by position: move, depth, bound, score.
        const TTHit hit{MOVE_NONE, 3, c.bound, c.score};
        EXPECT_EQ(ttCutoff(hit, c.alpha, c.beta), c.cuts) << c.bound << " " << c.score;
    }
}

TEST_F(TTTest, StoppedScoresAreNeverStored) {
    ASSERT_TRUE(StoreTT(MOVE_NONE, 10, 3, 0, BOUND_EXACT, KEY));
    // Depth 9 would replace the depth 3 entry, so the refusal can only come from the score.
    for (int score : {50000, -50000, 50001, -60000}) EXPECT_FALSE(StoreTT(MOVE_NONE, score, 9, 0, BOUND_EXACT, KEY));
    TTHit hit;
    ASSERT_TRUE(ProbeTT(KEY, 0, hit));
    EXPECT_EQ(hit.score, 10);
    EXPECT_EQ(hit.depth, 3);
}

TEST_F(TTTest, ReplacementByDepthAndAge) {
    struct Case {
        int oldDepth, oldAge, newDepth;
        bool accepted;
    };
    const Case cases[] = {
        {7, 1, 3, false},  // deeper entry of this search stays
        {7, 0, 3, true},   // entry of an earlier search goes
        {7, 1, 7, true},   // equal depth replaces
        {7, 1, 8, true},
        {128, 1, 127, false},  // a tablebase result outlives every search depth
        {128, 1, 128, true},
        {0, 1, 0, true},
    };
    for (const Case& c : cases) {
        ClearTT();
        // The old entry is written under its own age, then the current age becomes 1. A shallower
        // store gets in only where the two differ.
        TT.age = c.oldAge;
        ASSERT_TRUE(StoreTT(MOVE_NONE, 1, c.oldDepth, 0, BOUND_EXACT, KEY));
        TT.age = 1;
        // A different key in the same slot is subject to the same rule.
        uint64_t other = KEY + static_cast<uint64_t>(TT.entryCount);
        EXPECT_EQ(StoreTT(MOVE_NONE, 2, c.newDepth, 0, BOUND_EXACT, other), c.accepted)
            << c.oldDepth << "/" << c.oldAge << " <- " << c.newDepth;
        TTHit hit;
        // A slot holds one entry, so exactly one of the two keys is found afterwards.
        EXPECT_EQ(ProbeTT(other, 0, hit), c.accepted);
        EXPECT_EQ(ProbeTT(KEY, 0, hit), !c.accepted);
    }
}

TEST_F(TTTest, AgeWrapsAtEightBits) {
    // Only the low eight bits are kept, so 261 is stored as 5. At age 5 the entry counts as
    // current and depth 3 cannot replace depth 7; one AgeTT later it can.
    TT.age = 256 + 5;
    ASSERT_TRUE(StoreTT(MOVE_NONE, 1, 7, 0, BOUND_EXACT, KEY));
    TT.age = 5;
    EXPECT_FALSE(StoreTT(MOVE_NONE, 1, 3, 0, BOUND_EXACT, KEY));
    AgeTT();
    EXPECT_EQ(TT.age, 6);
    EXPECT_TRUE(StoreTT(MOVE_NONE, 1, 3, 0, BOUND_EXACT, KEY));
}

TEST_F(TTTest, ClearingForgetsEverything) {
    // The multiplier is odd, so the 199 keys are all different and none is zero.
    for (uint64_t k = 1; k < 200; k++) StoreTT(MOVE_NONE, 5, 4, 0, BOUND_EXACT, k * 0x9E3779B97F4A7C15ULL);
    TT.age = 9;
    ClearTT();
    EXPECT_EQ(TT.age, 0);
    TTHit hit;
    for (uint64_t k = 1; k < 200; k++) EXPECT_FALSE(ProbeTT(k * 0x9E3779B97F4A7C15ULL, 0, hit));
    EXPECT_TRUE(ProbeTT(0, 0, hit));  // a zero slot matches key 0 only
}

TEST(TTAllocation, SizesAndFailureKeepTheOldTable) {
    ASSERT_TRUE(AllocateTT(1 * TT_ENTRIES_PER_MIB));
    // 65536 slots to the MiB means 16 bytes each, the two 64-bit words.
    EXPECT_EQ(TT.entryCount, 65536);
    TT.age = 0;
    ASSERT_TRUE(StoreTT(MOVE_NONE, 77, 3, 0, BOUND_EXACT, KEY));
    TTEntry* before = TT.entries;
    // The last two are too large rather than malformed: 1 << 44 slots of 16 bytes would take 256
    // TiB. A refusal must leave pointer, count and contents as they were.
    for (int64_t absurd : {int64_t{0}, int64_t{-5}, INT64_MAX, int64_t{1} << 44}) {
        EXPECT_FALSE(AllocateTT(absurd)) << absurd;
        EXPECT_EQ(TT.entries, before);
        EXPECT_EQ(TT.entryCount, 65536);
    }
    TTHit hit;
    ASSERT_TRUE(ProbeTT(KEY, 0, hit));
    EXPECT_EQ(hit.score, 77);
    // A new table is zeroed.
    ASSERT_TRUE(AllocateTT(2 * TT_ENTRIES_PER_MIB));
    EXPECT_EQ(TT.entryCount, 131072);
    EXPECT_FALSE(ProbeTT(KEY, 0, hit));
}

TEST(TTAllocation, SlotCountNeedNotBeAPowerOfTwo) {
    ASSERT_TRUE(AllocateTT(1000));
    ClearTT();
    EXPECT_EQ(&ttSlot(1234567), &TT.entries[1234567 % 1000]);
    // The remainder is taken unsigned over the whole key: ~0 ends in 615, hence slot 615.
    EXPECT_EQ(&ttSlot(~0ULL), &TT.entries[~0ULL % 1000]);
    ASSERT_TRUE(StoreTT(MOVE_NONE, 1, 4, 0, BOUND_EXACT, 5));
    ASSERT_TRUE(StoreTT(MOVE_NONE, 2, 4, 0, BOUND_EXACT, 1005));  // same slot: overwrites
    TTHit hit;
    EXPECT_FALSE(ProbeTT(5, 0, hit));
    ASSERT_TRUE(ProbeTT(1005, 0, hit));
    EXPECT_EQ(hit.score, 2);
    // The size would otherwise carry over to later tests.
    ASSERT_TRUE(AllocateTT(1 << 16));
}

// Every slot, both words.
bool everySlotZero() {
    for (int64_t i = 0; i < TT.entryCount; i++)
        if (TT.entries[i].data.load(std::memory_order_relaxed) != 0 ||
            TT.entries[i].check.load(std::memory_order_relaxed) != 0)
            return false;
    return true;
}

// A new table is zero in every slot, and a clear shared out over threads leaves none of them
// out, whatever the split of the slot count.
TEST(TTClearing, EveryShareIsZeroed) {
    struct Case {
        int64_t entries;
        int threads;
    };
    // Includes counts that do not divide evenly (65537 over 7 leaves 3) and more threads than
    // slots (7 over 16).
    const Case cases[] = {{1000, 1}, {1000, 3}, {1000, 4}, {7, 16}, {1, 4}, {65536, 4}, {65537, 7}, {131071, 2}};
    for (const Case& c : cases) {
        ASSERT_TRUE(AllocateTT(c.entries));
        EXPECT_TRUE(everySlotZero()) << c.entries << " slots, new";
        // The loop below writes to the slots directly. This store goes through the table's own
        // path, so the clear cannot take the table for untouched.
        ASSERT_TRUE(StoreTT(MOVE_NONE, 1, 1, 0, BOUND_EXACT, KEY));
        for (int64_t i = 0; i < TT.entryCount; i++) {
            // Both words are nonzero in every slot, so a slot left out by any share shows up.
            TT.entries[i].data.store(~0ULL - static_cast<uint64_t>(i), std::memory_order_relaxed);
            TT.entries[i].check.store(static_cast<uint64_t>(i) + 1, std::memory_order_relaxed);
        }
        TT.age = 3;
        ClearTT(c.threads);
        EXPECT_TRUE(everySlotZero()) << c.entries << " slots, " << c.threads << " threads";
        EXPECT_EQ(TT.age, 0);
    }
    ASSERT_TRUE(AllocateTT(1 << 16));
}

// A clear that finds the table untouched since it was zeroed may skip the work, but a store
// after any clear must be cleared by the next.
TEST(TTClearing, EveryStoreIsClearedByTheNextClear) {
    ASSERT_TRUE(AllocateTT(4096));
    TTHit hit;
    for (int round = 0; round < 3; round++) {
        // From the second round on, this clear meets a table already cleared and not written
        // since, the case that may be skipped. The store after it must still be noticed.
        ClearTT(4);
        EXPECT_FALSE(ProbeTT(KEY, 0, hit)) << round;
        ASSERT_TRUE(StoreTT(MOVE_NONE, 40 + round, 2, 0, BOUND_EXACT, KEY));
        ASSERT_TRUE(ProbeTT(KEY, 0, hit));
        ClearTT(round + 1);
        EXPECT_FALSE(ProbeTT(KEY, 0, hit)) << round;
        EXPECT_TRUE(everySlotZero()) << round;
    }
    // A new table over a written one starts empty, and its first clear still clears.
    ASSERT_TRUE(StoreTT(MOVE_NONE, 9, 2, 0, BOUND_EXACT, KEY));
    ASSERT_TRUE(AllocateTT(4096));
    EXPECT_FALSE(ProbeTT(KEY, 0, hit));
    ASSERT_TRUE(StoreTT(MOVE_NONE, 9, 2, 0, BOUND_EXACT, KEY));
    ClearTT(2);
    EXPECT_FALSE(ProbeTT(KEY, 0, hit));
    ASSERT_TRUE(AllocateTT(1 << 16));
}

}  // namespace
