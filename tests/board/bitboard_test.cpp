/*
 * Checks the precomputed attack, ray and slider tables against square sets written out by name and
 * against slow recomputation. Squares run from a8 = 0 to h1 = 63, and square s is bit 63 - s, so
 * the lowest set bit is the highest-numbered square. The magic test builds its reference answers
 * from the ray and between tables, so an error in those can show up there too.
 */
#include <gtest/gtest.h>

#include "board/bitboard.h"

namespace {

// Column plus eight times the rows below rank 8: e4 gives 4 + 8 * 4 = 36. The name is not checked,
// so it must be a lower-case file and a rank from 1 to 8.
Bitboard sq(const char* name) { return SquareBB[(name[0] - 'a') + 8 * ('8' - name[1])]; }
Square at(const char* name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= sq(n);
    return b;
}

TEST(Bitboards, SquareBitsAndScanOrder) {
    EXPECT_EQ(SquareBB[0], 0x8000000000000000ULL);
    EXPECT_EQ(SquareBB[63], 0x0000000000000001ULL);
    EXPECT_EQ(sq("e4"), 0x0000000008000000ULL);
    EXPECT_EQ(lsbSquare(SquareBB[0] | SquareBB[63]), 63);
    EXPECT_EQ(lsbSquare(SquareBB[0]), 0);
    for (Square s = 0; s < 64; s++) EXPECT_EQ(lsbSquare(SquareBB[s]), s);
}

TEST(Bitboards, PopcountAgreesWithCompiler) {
    uint64_t x = 0x123456789ABCDEFULL;
    for (int i = 0; i < 1000; i++) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        Bitboard b = x & (x >> 7);
        EXPECT_EQ(popcount(b), __builtin_popcountll(b));
    }
    EXPECT_EQ(popcount(0), 0);
    EXPECT_EQ(popcount(~0ULL >> 1), 63);
}

TEST(Bitboards, LeaperAndPawnTables) {
    EXPECT_EQ(PawnAttacks[at("e4")][WHITE], squares({"d5", "f5"}));
    EXPECT_EQ(PawnAttacks[at("a2")][WHITE], squares({"b3"}));
    EXPECT_EQ(PawnAttacks[at("h7")][BLACK], squares({"g6"}));
    EXPECT_EQ(PawnAttacks[at("a8")][WHITE], 0u);
    EXPECT_EQ(KnightAttacks[at("a8")], squares({"b6", "c7"}));
    EXPECT_EQ(KnightAttacks[at("e4")], squares({"d6", "f6", "c5", "g5", "c3", "g3", "d2", "f2"}));
    EXPECT_EQ(KingAttacks[at("h1")], squares({"g1", "g2", "h2"}));
    EXPECT_EQ(PawnNeighbours[at("a4")], squares({"b3", "b4", "b5"}));
    EXPECT_EQ(PawnNeighbours[at("e5")], squares({"d4", "d5", "d6", "f4", "f5", "f6"}));
}

TEST(Bitboards, RaysAndBetween) {
    EXPECT_EQ(Between[at("a1")][at("h8")], squares({"b2", "c3", "d4", "e5", "f6", "g7"}));
    EXPECT_EQ(Between[at("a1")][at("b3")], 0u);
    EXPECT_EQ(Between[at("e4")][at("e4")], 0u);
    for (Square a = 0; a < 64; a++)
        for (Square b = 0; b < 64; b++) EXPECT_EQ(Between[a][b], Between[b][a]);
    EXPECT_EQ(Rays[at("e4")][NORTH], squares({"e5", "e6", "e7", "e8"}));
    EXPECT_EQ(Rays[at("e4")][SOUTH], squares({"e3", "e2", "e1"}));
}

TEST(Bitboards, SliderLookups) {
    EXPECT_EQ(rookAttacks(at("a1"), 0), squares({"a2", "a3", "a4", "a5", "a6", "a7", "a8", "b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
    // The blocker's own square stays in the set and those behind it go: a4 is kept, a5 to a8 are
    // not.
    EXPECT_EQ(rookAttacks(at("a1"), sq("a4")), squares({"a2", "a3", "a4", "b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
    EXPECT_EQ(popcount(bishopAttacks(at("d4"), 0)), 13);
    Bitboard blocked = bishopAttacks(at("d4"), sq("f6"));
    EXPECT_TRUE(blocked & sq("f6"));
    EXPECT_FALSE(blocked & (sq("g7") | sq("h8")));
    // 64 minus the squares that matter as blockers, edges left out: 6 for a bishop on a8 (b7 to
    // g2), 12 for a rook.
    EXPECT_EQ(BishopMagics[0].shift, 58);
    EXPECT_EQ(RookMagics[0].shift, 52);
}

// Every magic lookup must equal a plain ray walk, for every occupancy of every mask: a
// multiplier with one destructive collision fails here.
TEST(Bitboards, MagicLookupsMatchRayWalks) {
    // Directions of one kind are two apart: first = 0 walks the four rook rays, 1 the four bishop
    // rays. Each ray starts whole and is cut behind its nearest blocker.
    auto walk = [](Square s, Bitboard occ, int first) {
        Bitboard r = 0;
        for (int d = first; d < 8; d += 2) {
            Bitboard ray = Rays[s][d];
            r |= ray;
            Bitboard blockers = ray & occ;
            if (blockers) {
                // The nearest blocker along the ray: the one with nothing between it and s.
                Bitboard b = blockers;
                while (b) {
                    Square t = popSquare(b);
                    // Rays[t][d] begins beyond t, so the blocker itself remains attacked.
                    if ((Between[s][t] & occ) == 0) r &= ~Rays[t][d];
                }
            }
        }
        return r;
    };
    for (Square s = 0; s < 64; s++) {
        // All subsets of the mask, counting through them with the borrow trick.
        Bitboard occ = 0;
        do {
            ASSERT_EQ(bishopAttacks(s, occ), walk(s, occ, 1)) << "square " << s;
            // Steps to the next subset and wraps to 0 after the full mask: mask 101 gives 000,
            // 001, 100, 101, 000. Testing at the end of the loop lets the empty set be tried too.
            occ = (occ - BishopMagics[s].mask) & BishopMagics[s].mask;
        } while (occ);
        // occ is 0 again here, because the loop above ends only then.
        do {
            ASSERT_EQ(rookAttacks(s, occ), walk(s, occ, 0)) << "square " << s;
            occ = (occ - RookMagics[s].mask) & RookMagics[s].mask;
        } while (occ);
    }
    // A full board stops every ray at its first square.
    EXPECT_EQ(rookAttacks(at("a8"), ~0ULL), squares({"a7", "b8"}));
    EXPECT_EQ(bishopAttacks(at("b8"), ~0ULL), squares({"a7", "c7"}));
}

TEST(Bitboards, FixedMultipliersOfTheFirstSquares) {
    // Exact values: a different multiplier without collisions would pass the lookup test and still
    // fail here.
    EXPECT_EQ(BishopMagics[at("a8")].magic, 0x0040010202020020ULL);
    EXPECT_EQ(BishopMagics[at("b8")].magic, 0x0800080801080200ULL);
    EXPECT_EQ(RookMagics[at("a8")].magic, 0x8000040020408102ULL);
    EXPECT_EQ(RookMagics[at("b8")].magic, 0x0000100088030204ULL);
}

}  // namespace
