#include "eval/params.h"

#include <cstring>

#include "board/makemove.h"

// Every weight table has a Mid_ and an End_ parameter. The first six tables are folded into
// PieceSquare with the material; the others become ScorePair tables of the same name.
// clang-format off
#define VEXA_PIECE_PARAMS(X) \
    X(Pawn, 64) X(Knight, 64) X(Bishop, 64) X(Rook, 64) X(Queen, 64) X(King, 64)

#define VEXA_WEIGHT_PARAMS(X)                                                             \
    X(PawnPassed, 64) X(PawnPassedBlocked, 64) X(PawnPassedFree, 64)                      \
    X(PawnConnectedFree, 64) X(PawnDoubled, 64) X(PawnIsolated, 64)                       \
    X(PawnDoubledIsolated, 64) X(PawnBlocked, 64) X(PawnFence, 64) X(PawnOnBiColor, 1)    \
    X(KnightStrong, 64) X(KnightForpost, 64) X(KnightKingDist, 10) X(KnightAndQueen, 1)   \
    X(BishopStrong, 64) X(BishopMobility, 14) X(KnightMobility, 9) X(BishopKingDist, 10)  \
    X(BishopAndRook, 1) X(RookMobility, 15) X(QueenMobility, 28) X(RookOpen, 1)           \
    X(Rook7th, 1) X(RookKingDist, 10) X(Queen7th, 1) X(QueenKingDist, 10)                 \
    X(KingPawnShield, 10) X(KingPawnStorm, 10) X(KingPassedDist, 10) X(AttackKingZone, 4) \
    X(AttackStronger, 1) X(AttackCenter, 1) X(ConnectedRooks, 1) X(BishopsPair, 1)        \
    X(RooksPair, 1) X(KnightsPair, 1) X(Tempo, 1)

#define VEXA_MID_RECORD(name, count) {"Mid_" #name, 0, count},
#define VEXA_END_RECORD(name, count) {"End_" #name, 0, count},

ParamDesc ParamTable[PARAM_RECORDS] = {
    VEXA_PIECE_PARAMS(VEXA_MID_RECORD) VEXA_WEIGHT_PARAMS(VEXA_MID_RECORD)
    VEXA_PIECE_PARAMS(VEXA_END_RECORD) VEXA_WEIGHT_PARAMS(VEXA_END_RECORD)};
// clang-format on

int ParamCount = 0;
ParamVector Params;

#define VEXA_DEFINE_TABLE(name, count) ScorePair name[count];
VEXA_WEIGHT_PARAMS(VEXA_DEFINE_TABLE)

ScorePair PawnShapeWeights[16][64];

namespace {

constexpr int BASE_NAMES = PARAM_RECORDS / 2;
constexpr int PIECE_TABLES = 6;

struct WeightTable {
    ScorePair* entries;
    int count;
};

#define VEXA_TABLE_REF(name, count) {name, count},
const WeightTable WeightTables[BASE_NAMES - PIECE_TABLES] = {VEXA_WEIGHT_PARAMS(VEXA_TABLE_REF)};

// Material of the piece table k: the exchange values of the white code PAWN + 2k.
inline int32_t material(int k) { return PieceValues[PAWN + 2 * k]; }

constexpr uint8_t ROW(int r) { return static_cast<uint8_t>(1 << r); }

// The index of a base name among the Mid_ records, or -1.
int baseIndex(const char* base) {
    for (int k = 0; k < BASE_NAMES; k++)
        if (std::strcmp(ParamTable[k].name + 4, base) == 0) return k;
    return -1;
}

}  // namespace

const FixedRows FixedWeightRows[FIXED_ROW_RULES] = {
    {FIXED_NO_PAWN, ROW(0) | ROW(7), true,
     {"Pawn", "PawnPassed", "PawnPassedBlocked", "PawnPassedFree", "PawnConnectedFree", "PawnDoubled",
      "PawnIsolated", "PawnDoubledIsolated", "PawnBlocked", "PawnFence"}},
    // Zero among the built-in values: a pawn on its 2nd rank is always its file's rearmost, no
    // pawn guards an outpost on its own back two ranks, and the fence rows of the 7th and 4th rank.
    {FIXED_ZERO, ROW(6), true, {"PawnDoubled", "PawnDoubledIsolated"}},
    {FIXED_ZERO, ROW(6) | ROW(7), true, {"KnightStrong", "KnightForpost", "BishopStrong"}},
    {FIXED_ZERO, ROW(1) | ROW(4), true, {"PawnFence"}},
    // The pawn's 7th rank, the king's 1st rank, and the 7th rank of two passed-pawn End_ tables.
    {FIXED_REFERENCE, ROW(1), true, {"Pawn"}},
    {FIXED_REFERENCE, ROW(7), true, {"King"}},
    {FIXED_REFERENCE, ROW(1), false, {"PawnPassed", "PawnPassedBlocked"}},
};

bool IsFixedWeight(const char* base, bool mid, int square) {
    const int row = rowOf(square);
    for (const FixedRows& r : FixedWeightRows) {
        if ((mid && !r.midToo) || !(r.rows >> row & 1)) continue;
        for (const char* b : r.bases)
            if (b != nullptr && std::strcmp(b, base) == 0) return true;
    }
    return false;
}

void InitParams() {
    ParamTable[0].offset = 0;
    for (int k = 0; k + 1 < PARAM_RECORDS; k++)
        ParamTable[k + 1].offset = ParamTable[k].offset + ParamTable[k].count;
    ParamCount = ParamTable[PARAM_RECORDS - 1].offset + ParamTable[PARAM_RECORDS - 1].count;
    Params.assign(ParamCount, 0);
    std::memcpy(Params.data(), DefaultParams, sizeof(int32_t) * ParamCount);
    SetParams(Params);
}

void SetParams(const ParamVector& v) {
    if (&v != &Params) Params = v;
    // A short vector would make the tables read past its end; missing values read as 0.
    if (static_cast<int>(Params.size()) < ParamCount) Params.resize(ParamCount, 0);
    const int32_t* p = Params.data();
    auto mid = [p](int base, int i) { return p[ParamTable[base].offset + i]; };
    auto end = [p](int base, int i) { return p[ParamTable[base + BASE_NAMES].offset + i]; };

    for (int k = 0; k < BASE_NAMES - PIECE_TABLES; k++) {
        const WeightTable& t = WeightTables[k];
        for (int i = 0; i < t.count; i++)
            t.entries[i] = ScorePair{mid(PIECE_TABLES + k, i), end(PIECE_TABLES + k, i)};
    }

    for (Square s = 0; s < 64; s++) {
        for (int k = 0; k < PIECE_TABLES; k++)
            PieceSquare[PAWN + 2 * k][s] =
                ScorePair{mid(k, s) + material(k), end(k, s) + material(k)};
    }
    for (const FixedRows& r : FixedWeightRows) {
        if (r.kind != FIXED_NO_PAWN) continue;
        for (const char* base : r.bases) {
            const int k = base != nullptr ? baseIndex(base) : -1;
            if (k < 0) continue;
            for (Square s = 0; s < 64; s++) {
                if (!(r.rows >> rowOf(s) & 1)) continue;
                if (k < PIECE_TABLES) PieceSquare[PAWN + 2 * k][s] = ScorePair{material(k), material(k)};
                else WeightTables[k - PIECE_TABLES].entries[s] = ScorePair{0, 0};
            }
        }
    }
    for (Square s = 0; s < 64; s++) {
        for (int piece = PAWN; piece <= KING; piece += 2) {
            const ScorePair w = PieceSquare[piece][s];
            PieceSquare[piece + 1][mirrorSquare(s)] = ScorePair{-w.mid, -w.end};
        }
    }

    for (int shape = 0; shape < 16; shape++) {
        for (Square s = 0; s < 64; s++) {
            ScorePair v{0, 0};
            if (shape & PAWN_DOUBLED) v += PawnDoubled[s];
            if (shape & PAWN_ISOLATED) v += PawnIsolated[s];
            if ((shape & PAWN_DOUBLED) && (shape & PAWN_ISOLATED)) v += PawnDoubledIsolated[s];
            if (shape & PAWN_BLOCKED) v += PawnBlocked[s];
            if (shape & PAWN_FENCED) v += PawnFence[s];
            PawnShapeWeights[shape][s] = v;
        }
    }
}
