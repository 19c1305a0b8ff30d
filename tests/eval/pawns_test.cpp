#include "eval/pawns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "weights.h"

namespace {

Square sq(const std::string& name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }

Bitboard squares(const std::vector<std::string>& names) {
    Bitboard b = 0;
    for (const std::string& n : names) b |= SquareBB[sq(n)];
    return b;
}

std::string names(Bitboard b) {
    std::string out;
    for (Square s = 0; s < 64; s++)
        if (b & SquareBB[s]) out += squareName(s) + " ";
    return out.empty() ? "-" : out;
}

#define EXPECT_SET(actual, expected) EXPECT_EQ(names(actual), names(expected))

struct StructureCase {
    const char* fen;
    std::vector<std::string> passed[2], doubled[2], isolated[2];
};

const StructureCase StructureCases[] = {
    {START_FEN, {{}, {}}, {{}, {}}, {{}, {}}},
    // e2 and e3 are both passed; only the front one is doubled; no neighbour files, so isolated.
    {"k7/8/8/8/8/4P3/4P3/K7 w - - 0 1", {{"e2", "e3"}, {}}, {{"e3"}, {}}, {{"e2", "e3"}, {}}},
    // The border beside a2 counts as a file without pawns.
    {"k7/8/8/8/8/8/P7/K7 w - - 0 1", {{"a2"}, {}}, {{}, {}}, {{"a2"}, {}}},
    // Level pawns on neighbouring files do not stop each other.
    {"k7/8/8/3pP3/8/8/8/K7 w - - 0 1", {{"e5"}, {"d5"}}, {{}, {}}, {{"e5"}, {"d5"}}},
    // A pawn ahead on a neighbouring file stops both.
    {"k7/8/8/3p4/4P3/8/8/K7 w - - 0 1", {{}, {}}, {{}, {}}, {{"e4"}, {"d5"}}},
    // Facing pawns on one file; black's e5 is in front of its e7.
    {"k7/4p3/8/4p3/8/8/4P3/K7 w - - 0 1", {{}, {}}, {{}, {"e5"}}, {{"e2"}, {"e5", "e7"}}},
    // Pawns that have run past each other on neighbouring files are both passed.
    {"k7/8/8/1P6/p7/8/8/K7 w - - 0 1", {{"b5"}, {"a4"}}, {{}, {}}, {{"b5"}, {"a4"}}},
    // ... but a7 is stopped by b5, which stands ahead of it from black's side.
    {"k7/pp6/8/1P6/8/8/8/K7 w - - 0 1", {{}, {}}, {{}, {}}, {{"b5"}, {}}},
};

TEST(PawnStructure, PassedDoubledAndIsolatedSets) {
    for (const StructureCase& c : StructureCases) {
        SCOPED_TRACE(c.fen);
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos);
        PawnEntry e;
        ComputePawnEntry(e, *pos);
        EXPECT_EQ(e.key, pos->pawnKey);
        for (Color col : {WHITE, BLACK}) {
            EXPECT_SET(e.passed[col], squares(c.passed[col])) << "passed " << col;
            EXPECT_SET(e.doubled[col], squares(c.doubled[col])) << "doubled " << col;
            EXPECT_SET(e.isolated[col], squares(c.isolated[col])) << "isolated " << col;
        }
    }
}

TEST(PawnStructure, RearRowsAndBorderFiles) {
    auto start = newPosition();
    PawnEntry e;
    ComputePawnEntry(e, *start);
    for (int f = 1; f <= 8; f++) {
        EXPECT_EQ(e.rearRow[f][WHITE], 6);
        EXPECT_EQ(e.rearRow[f][BLACK], 1);
    }
    EXPECT_EQ(e.strong[WHITE], 0u);
    EXPECT_EQ(e.strong[BLACK], 0u);

    // White e2 and e4, black e5 and e7, nothing on the other files.
    auto pos = newPosition("k7/4p3/8/4p3/4P3/8/4P3/K7 w - - 0 1");
    ComputePawnEntry(e, *pos);
    for (int f = 0; f < 10; f++) {
        const bool eFile = f == 5;
        EXPECT_EQ(e.rearRow[f][WHITE], eFile ? 6 : 0) << f;
        EXPECT_EQ(e.rearRow[f][BLACK], eFile ? 1 : 7) << f;
    }
}

TEST(PawnStructure, StrongSquaresAreThoseNoEnemyPawnCanReach) {
    PawnEntry e;
    auto lone = newPosition("k7/8/8/8/4P3/8/8/K7 w - - 0 1");
    ComputePawnEntry(e, *lone);
    EXPECT_SET(e.strong[WHITE], squares({"d5", "f5"}));
    EXPECT_SET(e.strong[BLACK], 0);

    // g7 can still reach g6 and attack f5; its own h6 is out of reach of e4, f6 is not.
    auto pos = newPosition("k7/6p1/8/8/4P3/8/8/K7 w - - 0 1");
    ComputePawnEntry(e, *pos);
    EXPECT_SET(e.strong[WHITE], squares({"d5"}));
    EXPECT_SET(e.strong[BLACK], squares({"h6"}));
}

// Pawn terms with one weight table per term set to a different power of ten.
class PawnTerms : public ::testing::Test {
protected:
    ScorePair pawnScore(const std::string& fen) {
        auto pos = newPosition(fen);
        EXPECT_TRUE(pos) << fen;
        if (!pos) return {0, 0};
        // The pawn terms as the evaluation books them, white's view; the structure is cached.
        AttackMap attacks;
        EvalTrace trace;
        EvaluateTraced(*pos, attacks, pos->pawnTable, trace);
        EXPECT_EQ(pos->pawnTable.entries[pos->pawnKey & (PAWN_TABLE_SIZE - 1)].key, pos->pawnKey);
        ScorePair v{0, 0};
        for (EvalTerm t : {TERM_PASSED_PAWNS, TERM_PAWN_STRUCTURE}) {
            v += trace.terms[t][WHITE];
            v -= trace.terms[t][BLACK];
        }
        return v;
    }
    Weights w;
};

TEST_F(PawnTerms, PassedPawnBlockadeFreePathAndConnection) {
    w.setAll("PawnPassed", 1, 0).setAll("PawnPassedBlocked", 10, 0);
    w.setAll("PawnPassedFree", 100, 0).setAll("PawnConnectedFree", 1000, 0);
    w.apply();
    const std::pair<const char*, int> cases[] = {
        {"k7/8/8/4P3/8/8/8/K7 w - - 0 1", 101},           // free
        {"k7/8/4n3/4P3/8/8/8/K7 w - - 0 1", 11},          // blocked, so not free
        {"k3r3/8/8/4P3/8/8/8/K7 w - - 0 1", 1},           // stop square empty, path not
        {"k7/8/4P3/3P4/8/8/8/K7 w - - 0 1", 2202},        // connected and both free
        {"k2r4/8/4P3/3P4/8/8/8/K7 w - - 0 1", 1102},      // d5's path is closed
        {"k7/8/8/8/8/4p3/8/K7 w - - 0 1", -101},          // black, free
        {"k7/8/8/8/3p4/4p3/8/K7 w - - 0 1", -2202},       // black, connected
        {"k7/8/8/4n3/4P3/4p3/8/K7 w - - 0 1", 11 - 101},  // past each other: e4 blocked, e3 free
    };
    for (const auto& [fen, mid] : cases) EXPECT_EQ(pawnScore(fen), (ScorePair{mid, 0})) << fen;
}

TEST_F(PawnTerms, BlackWeightsAreTakenAtTheMirroredSquare) {
    w.setAll("PawnPassed", 1, 0).set("PawnPassed", sq("e5"), 7, 70);
    w.apply();
    EXPECT_EQ(pawnScore("k7/8/8/8/4p3/8/8/K7 w - - 0 1"), (ScorePair{-7, -70}));
    EXPECT_EQ(pawnScore("k7/8/8/4P3/8/8/8/K7 w - - 0 1"), (ScorePair{7, 70}));
}

TEST_F(PawnTerms, KingDistancesFromTheStopSquare) {
    w.setIndexed("KingPassedDist", 1, 1);
    w.apply();
    // Stop square e6: black king e8 at distance 2 adds [2], white king e1 at 5 subtracts [5].
    EXPECT_EQ(pawnScore("4k3/8/8/4P3/8/8/8/4K3 w - - 0 1"), (ScorePair{3 - 6, 3 - 6}));
    // Black e4, stop e3: white king e1 at 2 subtracts [2], black king a8 at sqrt(41) adds [6].
    EXPECT_EQ(pawnScore("k7/8/8/8/4p3/8/8/4K3 w - - 0 1"), (ScorePair{-3 + 7, -3 + 7}));
}

TEST_F(PawnTerms, DoubledIsolatedAndBlocked) {
    w.setAll("PawnDoubled", 1, 0).setAll("PawnIsolated", 10, 0);
    w.setAll("PawnDoubledIsolated", 100, 0).setAll("PawnBlocked", 1000, 0);
    w.apply();
    // e3 doubled, both isolated, e3 both at once, e2 blocked by its own e3.
    EXPECT_EQ(pawnScore("k7/8/8/8/8/4P3/4P3/K7 w - - 0 1"), (ScorePair{1 + 20 + 100 + 1000, 0}));
    // Doubled without being isolated: no extra for both at once.
    EXPECT_EQ(pawnScore("k7/8/8/8/8/4P3/3PP3/K7 w - - 0 1"), (ScorePair{1 + 1000, 0}));
    // Black's copy cancels it.
    EXPECT_EQ(pawnScore("k7/4p3/4p3/8/8/4P3/4P3/K7 w - - 0 1"), (ScorePair{0, 0}));
    // A pawn blocked by a piece of either colour.
    EXPECT_EQ(pawnScore("7k/8/8/8/3nB3/3PP3/8/K7 w - - 0 1"), (ScorePair{2000, 0}));
}

TEST_F(PawnTerms, FacingPawnsCancelOnTheFourthRankOnly) {
    for (Square s = 0; s < 64; s++)
        w.set("PawnFence", s, s, 3 * s).set("PawnBlocked", s, 100 * s, 0);
    w.apply();
    EXPECT_EQ(pawnScore("k7/8/8/4p3/4P3/8/8/K7 w - - 0 1"), (ScorePair{0, 0}));
    // Blocked by a piece is no fence.
    EXPECT_EQ(pawnScore("k7/8/8/4n3/4P3/8/8/K7 w - - 0 1"), (ScorePair{100 * sq("e4"), 0}));
    // e5 against e6: white takes e5, black takes mirror(e6) = e3.
    const Square e5 = sq("e5"), e3 = sq("e3");
    EXPECT_EQ(pawnScore("k7/8/4p3/4P3/8/8/8/K7 w - - 0 1"),
              (ScorePair{e5 - e3 + 100 * (e5 - e3), 3 * (e5 - e3)}));
}

TEST_F(PawnTerms, PawnsOnTheColourOfASingleBishop) {
    w.set("PawnOnBiColor", 0, 1, 10);
    w.apply();
    // Bishop c1 on a dark square; b2 and d2 are dark, e2 light.
    EXPECT_EQ(pawnScore("k7/8/8/8/8/8/1P1PP3/K1B5 w - - 0 1"), (ScorePair{2, 20}));
    // Two bishops, even on one colour: nothing.
    EXPECT_EQ(pawnScore("k7/8/8/8/8/4B3/1P1PP3/K1B5 w - - 0 1"), (ScorePair{0, 0}));
    // Black's single light-squared bishop b7 with pawns c6 and e6 (light) and d6 (dark).
    EXPECT_EQ(pawnScore("k7/1b6/2ppp3/8/8/8/8/K7 w - - 0 1"), (ScorePair{-2, -20}));
}

TEST(PawnCache, PawnlessPositionStoresUnderKeyOne) {
    auto pos = newPosition("k7/8/8/8/8/8/8/K6R w - - 0 1");
    ASSERT_TRUE(pos);
    ASSERT_EQ(pos->pawnKey, 1u);
    PawnEntry& slot = pos->pawnTable.entries[1];
    ASSERT_EQ(slot.key, 0u);
    const PawnEntry& e = ProbePawnTable(*pos, pos->pawnTable);
    EXPECT_EQ(&e, &slot);
    EXPECT_EQ(slot.key, 1u);
    EXPECT_EQ(slot.rearRow[3][WHITE], 0);
    EXPECT_EQ(slot.rearRow[3][BLACK], 7);
}

TEST(PawnCache, HitKeepsTheEntryAndMissRecomputesIt) {
    auto pos = newPosition("k7/8/8/4P3/8/8/8/K7 w - - 0 1");
    ASSERT_TRUE(pos);
    PawnEntry& slot = pos->pawnTable.entries[pos->pawnKey & (PAWN_TABLE_SIZE - 1)];
    ProbePawnTable(*pos, pos->pawnTable);
    ASSERT_EQ(slot.passed[WHITE], SquareBB[sq("e5")]);

    // Same key: the stored entry is used as it is, even if it describes other pawns (the
    // way two structures with one 32-bit key share an entry).
    slot.passed[WHITE] = SquareBB[sq("a3")];
    ProbePawnTable(*pos, pos->pawnTable);
    EXPECT_EQ(slot.passed[WHITE], SquareBB[sq("a3")]);

    // Another key in the slot: recomputed and replaced.
    slot.key ^= 0x80000000u;
    ProbePawnTable(*pos, pos->pawnTable);
    EXPECT_EQ(slot.key, pos->pawnKey);
    EXPECT_EQ(slot.passed[WHITE], SquareBB[sq("e5")]);
}

}  // namespace
