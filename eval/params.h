// The named evaluation parameters and the weight tables built from them.
#pragma once

#include <cstdint>
#include <vector>

#include "board/position.h"
#include "board/scorepair.h"

struct ParamDesc {
    const char* name;
    int32_t offset;
    int32_t count;
};

using ParamVector = std::vector<int32_t>;

constexpr int PARAM_RECORDS = 86;

extern ParamDesc ParamTable[PARAM_RECORDS];
extern int ParamCount;
// The current parameters. Written only by SetParams.
extern ParamVector Params;
extern const int32_t DefaultParams[2610];

// Rows of the square tables (row 0 is the 8th rank) that hold no free values. No pawn stands
// on the first or last rank, so SetParams keeps those rows of the pawn tables at 0 (the pawn's
// material stays); other rows that no term reaches are 0 among the built-in values; and a few
// rows keep their built-in values as reference points that fitting the defaults leaves alone.
enum FixedKind : uint8_t { FIXED_NO_PAWN, FIXED_ZERO, FIXED_REFERENCE };

struct FixedRows {
    FixedKind kind;
    uint8_t rows;               // bit r set: row r
    bool midToo;                // false: the End_ tables only
    const char* bases[10];      // the tables' names without "Mid_" or "End_"; unused ones null
};

constexpr int FIXED_ROW_RULES = 7;
extern const FixedRows FixedWeightRows[FIXED_ROW_RULES];

// Whether the value of `square` in the Mid_ (mid) or End_ table of `base` is fixed.
bool IsFixedWeight(const char* base, bool mid, int square);

void InitParams();
void SetParams(const ParamVector& v);

// Weight tables, rebuilt by SetParams, read-only during search.
extern ScorePair PawnPassed[64];
extern ScorePair PawnPassedBlocked[64];
extern ScorePair PawnPassedFree[64];
extern ScorePair PawnConnectedFree[64];
extern ScorePair PawnDoubled[64];
extern ScorePair PawnIsolated[64];
extern ScorePair PawnDoubledIsolated[64];
extern ScorePair PawnBlocked[64];
extern ScorePair PawnFence[64];
extern ScorePair PawnOnBiColor[1];
extern ScorePair KnightStrong[64];
extern ScorePair KnightForpost[64];
extern ScorePair KnightKingDist[10];
extern ScorePair KnightAndQueen[1];
extern ScorePair BishopStrong[64];
extern ScorePair BishopMobility[14];
extern ScorePair KnightMobility[9];
extern ScorePair BishopKingDist[10];
extern ScorePair BishopAndRook[1];
extern ScorePair RookMobility[15];
extern ScorePair QueenMobility[28];
extern ScorePair RookOpen[1];
extern ScorePair Rook7th[1];
extern ScorePair RookKingDist[10];
extern ScorePair Queen7th[1];
extern ScorePair QueenKingDist[10];
extern ScorePair KingPawnShield[10];
extern ScorePair KingPawnStorm[10];
extern ScorePair KingPassedDist[10];
extern ScorePair AttackKingZone[4];
extern ScorePair AttackStronger[1];
extern ScorePair AttackCenter[1];
extern ScorePair ConnectedRooks[1];
extern ScorePair BishopsPair[1];
extern ScorePair RooksPair[1];
extern ScorePair KnightsPair[1];
extern ScorePair Tempo[1];

// Derived from the tables above, rebuilt by SetParams: for every pawn square the sum of
// PawnDoubled, PawnIsolated, PawnDoubledIsolated, PawnBlocked and PawnFence that applies to
// a pawn with the given shape (PAWN_DOUBLED | PAWN_ISOLATED | PAWN_BLOCKED | PAWN_FENCED), so
// that each such pawn costs the evaluation one lookup.
constexpr int PAWN_DOUBLED = 1, PAWN_ISOLATED = 2, PAWN_BLOCKED = 4, PAWN_FENCED = 8;
extern ScorePair PawnShapeWeights[16][64];
