/*
 * Pins down the evaluation weights at three stages: where each named weight sits in one flat
 * vector, which built-in values that vector starts with, and how the tables the evaluation reads
 * are built from it. Offsets, SmallDefaults and the row lists are independent copies of the
 * expected data, compared with ParamTable, DefaultParams and the built tables. The vector and the
 * tables are global, so the tests that compare tables with default values need the defaults to be
 * in force. Tests that change weights do so through a local Weights object, and the defaults must
 * be back once it goes out of scope.
 */
#include "eval/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/position.h"
#include "eval/pawns.h"
#include "testutil.h"
#include "weights.h"

namespace {

// One base name covers two runs of the vector, "Mid_" plus the name and "End_" plus the name, both
// with the same count.
struct OffsetCase {
    const char* base;
    int count;
    int midOffset;
    int endOffset;
};

// The order of the rows matters, since row k is compared with ParamTable[k]. Each middle offset is
// the previous offset plus the previous count, as in 1164 + 14 = 1178 for KnightMobility. The Mid_
// half ends at 1304 + 1 = 1305, so each End_ offset is the middle one plus 1305.
const OffsetCase Offsets[] = {
    {"Pawn", 64, 0, 1305},
    {"Knight", 64, 64, 1369},
    {"Bishop", 64, 128, 1433},
    {"Rook", 64, 192, 1497},
    {"Queen", 64, 256, 1561},
    {"King", 64, 320, 1625},
    {"PawnPassed", 64, 384, 1689},
    {"PawnPassedBlocked", 64, 448, 1753},
    {"PawnPassedFree", 64, 512, 1817},
    {"PawnConnectedFree", 64, 576, 1881},
    {"PawnDoubled", 64, 640, 1945},
    {"PawnIsolated", 64, 704, 2009},
    {"PawnDoubledIsolated", 64, 768, 2073},
    {"PawnBlocked", 64, 832, 2137},
    {"PawnFence", 64, 896, 2201},
    {"PawnOnBiColor", 1, 960, 2265},
    {"KnightStrong", 64, 961, 2266},
    {"KnightForpost", 64, 1025, 2330},
    {"KnightKingDist", 10, 1089, 2394},
    {"KnightAndQueen", 1, 1099, 2404},
    {"BishopStrong", 64, 1100, 2405},
    {"BishopMobility", 14, 1164, 2469},
    {"KnightMobility", 9, 1178, 2483},
    {"BishopKingDist", 10, 1187, 2492},
    {"BishopAndRook", 1, 1197, 2502},
    {"RookMobility", 15, 1198, 2503},
    {"QueenMobility", 28, 1213, 2518},
    {"RookOpen", 1, 1241, 2546},
    {"Rook7th", 1, 1242, 2547},
    {"RookKingDist", 10, 1243, 2548},
    {"Queen7th", 1, 1253, 2558},
    {"QueenKingDist", 10, 1254, 2559},
    {"KingPawnShield", 10, 1264, 2569},
    {"KingPawnStorm", 10, 1274, 2579},
    {"KingPassedDist", 10, 1284, 2589},
    {"AttackKingZone", 4, 1294, 2599},
    {"AttackStronger", 1, 1298, 2603},
    {"AttackCenter", 1, 1299, 2604},
    {"ConnectedRooks", 1, 1300, 2605},
    {"BishopsPair", 1, 1301, 2606},
    {"RooksPair", 1, 1302, 2607},
    {"KnightsPair", 1, 1303, 2608},
    {"Tempo", 1, 1304, 2609},
};

TEST(Params, TableOrderCountsAndOffsets) {
    ASSERT_EQ(ParamCount, 2610);
    ASSERT_EQ(Params.size(), 2610u);
    // The loop below indexes Offsets up to 42, so a list of another length must stop the test
    // here.
    ASSERT_EQ(std::size(Offsets), 43u);
    for (int k = 0; k < 43; k++) {
        const OffsetCase& c = Offsets[k];
        SCOPED_TRACE(c.base);
        EXPECT_EQ(ParamTable[k].name, "Mid_" + std::string(c.base));
        EXPECT_EQ(ParamTable[k].count, c.count);
        EXPECT_EQ(ParamTable[k].offset, c.midOffset);
        // All 43 Mid_ tables come before the first End_ table, so the other half of a pair lies 43
        // entries further on.
        EXPECT_EQ(ParamTable[k + 43].name, "End_" + std::string(c.base));
        EXPECT_EQ(ParamTable[k + 43].count, c.count);
        EXPECT_EQ(ParamTable[k + 43].offset, c.endOffset);
    }
}

// The weight table of every base name beyond the six piece tables, for reading them back.
struct TableRef {
    const char* base;
    // Terms with a single weight, such as Tempo, are indexed like the longer tables, so one
    // pointer type serves them all.
    const ScorePair* table;
};

const TableRef Tables[] = {
    {"PawnPassed", PawnPassed},
    {"PawnPassedBlocked", PawnPassedBlocked},
    {"PawnPassedFree", PawnPassedFree},
    {"PawnConnectedFree", PawnConnectedFree},
    {"PawnDoubled", PawnDoubled},
    {"PawnIsolated", PawnIsolated},
    {"PawnDoubledIsolated", PawnDoubledIsolated},
    {"PawnBlocked", PawnBlocked},
    {"PawnFence", PawnFence},
    {"PawnOnBiColor", PawnOnBiColor},
    {"KnightStrong", KnightStrong},
    {"KnightForpost", KnightForpost},
    {"KnightKingDist", KnightKingDist},
    {"KnightAndQueen", KnightAndQueen},
    {"BishopStrong", BishopStrong},
    {"BishopMobility", BishopMobility},
    {"KnightMobility", KnightMobility},
    {"BishopKingDist", BishopKingDist},
    {"BishopAndRook", BishopAndRook},
    {"RookMobility", RookMobility},
    {"QueenMobility", QueenMobility},
    {"RookOpen", RookOpen},
    {"Rook7th", Rook7th},
    {"RookKingDist", RookKingDist},
    {"Queen7th", Queen7th},
    {"QueenKingDist", QueenKingDist},
    {"KingPawnShield", KingPawnShield},
    {"KingPawnStorm", KingPawnStorm},
    {"KingPassedDist", KingPassedDist},
    {"AttackKingZone", AttackKingZone},
    {"AttackStronger", AttackStronger},
    {"AttackCenter", AttackCenter},
    {"ConnectedRooks", ConnectedRooks},
    {"BishopsPair", BishopsPair},
    {"RooksPair", RooksPair},
    {"KnightsPair", KnightsPair},
    {"Tempo", Tempo},
};

// Compares the text of the names and gives null for a name not in Tables. That includes the six
// piece names, whose weights are read back through PieceSquare, where material is added to them.
const ScorePair* tableOf(const std::string& base) {
    for (const TableRef& t : Tables)
        if (base == t.base) return t.table;
    return nullptr;
}

struct SmallDefault {
    const char* base;
    // Both lists need the same length: the test loops over the size of mid and uses the same index
    // in end.
    std::vector<int> mid, end;
};

// These are the tables with fewer than 64 entries.
const SmallDefault SmallDefaults[] = {
    {"PawnOnBiColor", {-6}, {-8}},
    {"KnightKingDist",
     {0, 0, 50, 16, 27, 11, 13, 2, 9, -29},
     {0, -28, -20, -5, 3, -4, -9, -5, -13, 14}},
    {"KnightAndQueen", {34}, {21}},
    {"BishopMobility",
     {-26, -8, 1, 8, 15, 16, 18, 15, 20, 20, 44, 33, 14, 16},
     {-39, -23, -6, 2, 2, 5, 5, 6, 7, 2, -5, -3, 13, 0}},
    {"KnightMobility", {-36, -17, -6, -3, 6, 13, 13, 20, 32}, {-49, -12, -2, 0, 0, 0, -3, -5, -23}},
    {"BishopKingDist", {0, 42, 20, 4, 10, 13, 14, 12, 18, 23}, {0, -43, -8, -1, 5, 0, 0, 5, 1, -1}},
    {"BishopAndRook", {39}, {19}},
    {"RookMobility",
     {-13, -9, -5, -2, -3, 2, 6, 14, 17, 30, 41, 61, 58, 47, 41},
     {-47, -23, -7, 3, 12, 16, 17, 18, 20, 19, 15, 11, 14, 13, 12}},
    {"QueenMobility",
     {-22, -19, -15, -12, -5, -4, -1, -1, 5,  11, 10, 19, 27,  38,
      28,  57,  47,  51,  60, 62, 65, 79, 68, 72, 33, 28, 114, 34},
     {-75, -51, -31, -17, -14, -5, 0,  9,  2,  10, 18, 19, 13, 15,
      31,  21,  22,  20,  35,  29, 31, 35, 30, 34, 26, 31, 50, 23}},
    {"RookOpen", {33}, {9}},
    {"Rook7th", {-2}, {13}},
    {"RookKingDist", {0, 33, 23, 9, 5, 3, 2, -3, -4, 1}, {0, -23, 11, 14, 14, 16, 14, 17, 24, 19}},
    {"Queen7th", {-22}, {0}},
    {"QueenKingDist",
     {0, 677, 93, 34, 23, 16, 15, -3, -1, -22},
     {0, 118, 68, 65, 48, 34, -2, 5, 1, 2}},
    {"KingPawnShield",
     {43, 34, 20, 17, 7, -1, -4, -17, -15, -46},
     {-46, 3, -3, -2, 3, -5, 0, 0, 6, 3}},
    {"KingPawnStorm",
     {7, 5, -4, -24, -42, -36, -87, -69, -4, 0},
     {-14, -4, 5, 18, 21, 12, 18, 21, -19, -180}},
    {"KingPassedDist",
     {-85, -45, -17, -15, 3, -8, 1, -3, 14, 6},
     {-30, -27, -18, 1, 9, 18, 17, 17, 10, 3}},
    {"AttackKingZone", {-13, -12, 32, 139}, {-4, -2, 4, 0}},
    {"AttackStronger", {82}, {14}},
    {"AttackCenter", {1}, {13}},
    {"ConnectedRooks", {3}, {7}},
    {"BishopsPair", {57}, {18}},
    {"RooksPair", {32}, {6}},
    {"KnightsPair", {67}, {-20}},
    {"Tempo", {37}, {20}},
};

// Follows each weight from the default vector into its built table. For Tempo, entry 1304 holds 37
// and entry 2609 holds 20, so Tempo[0] must be {37, 20}.
TEST(Params, SmallTablesHoldTheirDefaults) {
    for (const SmallDefault& d : SmallDefaults) {
        SCOPED_TRACE(d.base);
        const std::string base = d.base;
        // Checked before the loop, because a wrong count would make the offsets below run into the
        // next table's weights.
        ASSERT_EQ(paramCount("Mid_" + base), static_cast<int>(d.mid.size()));
        const ScorePair* table = tableOf(base);
        ASSERT_NE(table, nullptr);
        for (size_t i = 0; i < d.mid.size(); i++) {
            EXPECT_EQ(DefaultParams[paramOffset("Mid_" + base) + i], d.mid[i]) << i;
            EXPECT_EQ(DefaultParams[paramOffset("End_" + base) + i], d.end[i]) << i;
            EXPECT_EQ(table[i], (ScorePair{d.mid[i], d.end[i]})) << i;
        }
    }
}

// Unlike the base names elsewhere, the name here carries its Mid_ or End_ prefix, because a
// reference row may exist for one half only.
struct RowCase {
    const char* name;
    int row;  // 0 is the 8th rank
    std::vector<int> values;
};

// Reference rows: their built-in values are kept as they are when the defaults are fitted.
const RowCase ReferenceRows[] = {
    {"Mid_Pawn", 1, {86, 54, 42, 205, 163, 249, 110, -24}},
    {"End_Pawn", 1, {167, 170, 165, 123, 123, 92, 159, 151}},
    {"Mid_King", 7, {-49, 21, 1, -85, -16, -54, 7, 2}},
    {"End_King", 7, {-39, -30, -13, 12, -13, 7, -17, -45}},
    {"End_PawnPassed", 1, {27, 35, 19, 17, 31, 15, 29, 25}},
    {"End_PawnPassedBlocked", 1, {-32, -75, -66, -66, -84, -89, -128, -67}},
};

TEST(Params, ReferenceRowsHoldTheirValuesAndAreFixed) {
    for (const RowCase& c : ReferenceRows) {
        const std::string name = c.name;
        for (int f = 0; f < 8; f++) {
            // Squares count from a8 along each rank, so row 7, file 4 is 8 * 7 + 4 = 60, which is
            // e1. For Mid_King that is entry 320 + 60 = 380, holding -16.
            EXPECT_EQ(DefaultParams[paramOffset(name) + 8 * c.row + f], c.values[f]) << name << " file " << f;
            // IsFixedWeight takes the base name and the half separately: the first letter tells
            // the half, and dropping four characters removes the prefix.
            EXPECT_TRUE(IsFixedWeight(name.substr(4).c_str(), name[0] == 'M', 8 * c.row + f)) << name;
        }
    }
    // The Mid_ halves of the passed-pawn reference rows stay free.
    EXPECT_FALSE(IsFixedWeight("PawnPassed", true, 8));
    EXPECT_FALSE(IsFixedWeight("PawnPassedBlocked", true, 15));
    // Squares outside the fixed rows: 36 is e4, and 16 is a6, the first square after the fixed row
    // 1 of Pawn.
    EXPECT_FALSE(IsFixedWeight("Knight", true, 36));
    EXPECT_FALSE(IsFixedWeight("Pawn", false, 16));
}

// Rows that must be zero in the defaults, by the rules of where pawns and outposts can be.
struct ZeroRows {
    // Each base is combined with each row of the same rule, in both halves. A table may appear in
    // several rules, as PawnDoubled does for rows 0 and 7 and then for row 6.
    std::vector<const char*> bases;
    std::vector<int> rows;
};

TEST(Params, DefaultSquareTablesKeepTheirZeroRows) {
    const ZeroRows rules[] = {
        {{"Pawn", "PawnPassed", "PawnPassedBlocked", "PawnPassedFree", "PawnConnectedFree",
          "PawnDoubled", "PawnIsolated", "PawnDoubledIsolated", "PawnBlocked", "PawnFence"},
         {0, 7}},
        {{"PawnDoubled", "PawnDoubledIsolated"}, {6}},
        {{"KnightStrong", "KnightForpost", "BishopStrong"}, {6, 7}},
        {{"PawnFence"}, {1, 4}},
    };
    for (const ZeroRows& rule : rules)
        for (const char* base : rule.bases)
            for (const char* half : {"Mid_", "End_"})
                for (int row : rule.rows)
                    for (int f = 0; f < 8; f++) {
                        EXPECT_EQ(
                            DefaultParams[paramOffset(std::string(half) + base) + 8 * row + f], 0)
                            << half << base << " row " << row << " file " << f;
                        EXPECT_TRUE(IsFixedWeight(base, half[0] == 'M', 8 * row + f))
                            << half << base << " row " << row;
                    }
}

// The other way round: every row the rules fix at zero is zero, and every rule names a table.
TEST(Params, FixedRowRulesNameTablesAndZeroRowsAreZero) {
    // The rows of a rule are a bit mask in which bit n stands for row n, and an empty mask would
    // make the rule do nothing.
    for (const FixedRows& r : FixedWeightRows) {
        ASSERT_NE(r.rows, 0);
        ASSERT_NE(r.bases[0], nullptr);
        for (const char* b : r.bases) {
            // Unused places in the list of names are null.
            if (b == nullptr) continue;
            SCOPED_TRACE(b);
            const std::string base = b;
            ASSERT_EQ(paramCount("Mid_" + base), 64);
            // Reference rows keep values other than zero, so for them only the names and table
            // sizes are checked.
            if (r.kind == FIXED_REFERENCE) continue;
            for (const char* half : {"Mid_", "End_"}) {
                for (Square s = 0; s < 64; s++) {
                    // The shift is done before the mask. With rows 6 and 7 set the mask is 192,
                    // and square 48 in row 6 gives 192 >> 6 & 1 = 1.
                    if (!(r.rows >> rowOf(s) & 1)) continue;
                    EXPECT_EQ(DefaultParams[paramOffset(half + base) + s], 0) << half << s;
                }
            }
        }
    }
}

TEST(Params, PieceSquareHoldsMaterialAndMirroredBlackRows) {
    // King material 20000 plus the e1 weights -16 and -13; black has the same on e8 with the sign
    // turned.
    EXPECT_EQ(PieceSquare[KING | WHITE][E1], (ScorePair{19984, 19987}));
    EXPECT_EQ(PieceSquare[KING | BLACK][E8], (ScorePair{-19984, -19987}));
    const int material[6] = {100, 310, 330, 500, 1000, 20000};
    const char* names[6] = {"Pawn", "Knight", "Bishop", "Rook", "Queen", "King"};
    for (int k = 0; k < 6; k++) {
        // Piece codes go up by two per kind, with black one above white.
        const int piece = PAWN + 2 * k;
        for (Square s = 0; s < 64; s++) {
            const ScorePair w = PieceSquare[piece][s];
            // The exclusive or with 56 reverses the row and keeps the file: 60 (e1) becomes 4
            // (e8).
            EXPECT_EQ(PieceSquare[piece + 1][s ^ 56], (ScorePair{-w.mid, -w.end}))
                << names[k] << " " << s;
            // Pawn entries on the first and last ranks do not follow the vector;
            // FirstAndLastRanksIgnoreTheVectorForPawns covers them.
            if (piece == PAWN && (rowOf(s) == 0 || rowOf(s) == 7)) continue;
            EXPECT_EQ(w.mid, Params[paramOffset(std::string("Mid_") + names[k]) + s] + material[k]);
            EXPECT_EQ(w.end, Params[paramOffset(std::string("End_") + names[k]) + s] + material[k]);
        }
    }
    for (Square s = 0; s < 64; s++) {
        EXPECT_EQ(PieceSquare[0][s], (ScorePair{0, 0}));
        EXPECT_EQ(PieceSquare[1][s], (ScorePair{0, 0}));
    }
}

// Every white piece has a black twin on the mirrored square with the opposite value, so both sums
// must come to exactly zero.
TEST(Params, StartPositionRunningSumsCancel) {
    auto pos = newPosition();
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->psqMid, 0);
    EXPECT_EQ(pos->psqEnd, 0);
}

TEST(Params, FirstAndLastRanksIgnoreTheVectorForPawns) {
    const char* pawnTables[] = {"PawnPassed",          "PawnPassedBlocked", "PawnPassedFree",
                                "PawnConnectedFree",   "PawnDoubled",       "PawnIsolated",
                                "PawnDoubledIsolated", "PawnBlocked",       "PawnFence"};
    Weights w(true);
    for (int s : {0, 3, 7, 56, 60, 63}) {
        // Values that would show if they leaked through: on square 3 the white pawn would read
        // {603, -403} instead of {100, 100}.
        w.set("Pawn", s, 500 + s, -500 - s);
        for (const char* base : pawnTables) w.set(base, s, 77, -77);
    }
    w.set("PawnDoubled", 20, 11, 12);  // a square pawns can reach does take its value
    w.set("PawnFence", 36, 13, 14);    // zero among the defaults only: the vector still counts
    w.apply();
    for (Square s : {0, 3, 7, 56, 60, 63}) {
        EXPECT_EQ(PieceSquare[PAWN | WHITE][s], (ScorePair{100, 100})) << s;
        EXPECT_EQ(PieceSquare[PAWN | BLACK][s ^ 56], (ScorePair{-100, -100})) << s;
        for (const char* base : pawnTables)
            EXPECT_EQ(tableOf(base)[s], (ScorePair{0, 0})) << base << " " << s;
    }
    EXPECT_EQ(PawnDoubled[20], (ScorePair{11, 12}));
    EXPECT_EQ(PawnFence[36], (ScorePair{13, 14}));
}

TEST(Params, SetParamsCopiesAnotherVectorAndRebuildsFromTheGlobalOne) {
    {
        Weights w(true);
        w.set("Tempo", 0, 5, 6).set("Knight", 18, 40, 41);
        w.apply();
        EXPECT_EQ(Params[paramOffset("Mid_Tempo")], 5);
        EXPECT_EQ(Tempo[0], (ScorePair{5, 6}));
        // Knight material 310 plus the weights 40 and 41; square 18 is c6, and its black mirror is
        // 42, c3.
        EXPECT_EQ(PieceSquare[KNIGHT | WHITE][18], (ScorePair{350, 351}));
        EXPECT_EQ(PieceSquare[KNIGHT | BLACK][18 ^ 56], (ScorePair{-350, -351}));

        // The global vector itself: nothing to copy, the tables follow its values.
        Params[paramOffset("End_Tempo")] = 9;
        // Source and destination are the same vector here. The middle value 5 must survive, and
        // the 9 written directly must reach Tempo through the rebuild.
        SetParams(Params);
        EXPECT_EQ(Tempo[0], (ScorePair{5, 9}));
    }
    // The Weights object is gone by now, and both the vector and the tables must hold the defaults
    // again for the tests that follow.
    EXPECT_EQ(Tempo[0], (ScorePair{37, 20}));
    EXPECT_EQ(Params, defaultVector());
}

TEST(Params, DistanceIsTheFloorOfTheSquareRoot) {
    // The added half keeps a rounding error from pushing an exact root below its integer, without
    // reaching the next one: 48 gives 6.96 and so 6, 49 gives 7.04 and so 7.
    for (int n = 0; n < 100; n++) EXPECT_EQ(Distance[n], static_cast<int>(std::sqrt(n + 0.5))) << n;
    for (Square a = 0; a < 64; a++)
        for (Square b = 0; b < 64; b++) {
            const int df = fileOf(a) - fileOf(b), dr = rowOf(a) - rowOf(b);
            // The largest index is 49 + 49 = 98, inside the 100 entries checked above.
            ASSERT_EQ(squareDistance(a, b), Distance[df * df + dr * dr]) << a << " " << b;
        }
    // The longest distance on the board, the root of 98 cut to 9, so the king distance tables need
    // just the ten entries 0 to 9.
    EXPECT_EQ(squareDistance(56, 7), 9);   // a1-h8
    EXPECT_EQ(squareDistance(60, 62), 2);  // e1-g1
    EXPECT_EQ(squareDistance(36, 19), 2);  // e4-d6: sqrt(5)
    EXPECT_EQ(squareDistance(36, 27), 1);  // e4-d5: sqrt(2)
    EXPECT_EQ(squareDistance(36, 36), 0);
}

}  // namespace
