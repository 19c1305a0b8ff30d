// Static evaluation.
#pragma once

#include <cstring>
#include <type_traits>

#include "board/position.h"

// Squares attacked by all pieces of each code 2..11; scratch for one evaluation.
struct AttackMap {
    Bitboard byPiece[14];
};

// Centipawns for the side to move.
int Evaluate(const Position& pos, AttackMap& attacks, PawnTable& pawns);

// The groups of terms that the breakdown of vexa-eval shows.
enum EvalTerm : int {
    TERM_PIECE_SQUARE,
    TERM_PASSED_PAWNS,
    TERM_PAWN_STRUCTURE,
    TERM_PAWN_THREATS,
    TERM_OUTPOSTS,
    TERM_KING_DISTANCE,
    TERM_MOBILITY,
    TERM_PIECE_THREATS,
    TERM_ROOKS,
    TERM_QUEENS,
    TERM_KING_SHELTER,
    TERM_PIECE_PAIRS,
    TERM_KING_ATTACK,
    TERM_TEMPO,
    TERM_COUNT
};

extern const char* const EvalTermNames[TERM_COUNT];

struct EvalTrace {
    ScorePair terms[TERM_COUNT][2];  // each side's contribution in its own view
    int32_t phase;
    ScorePair total;  // white's view, before blending
    int32_t score;    // the result of Evaluate
};

// Evaluate, recording every term on the way.
int EvaluateTraced(const Position& pos, AttackMap& attacks, PawnTable& pawns, EvalTrace& trace);

// Both halves of a weight side by side in one register: adding a weight to a sum is one
// vector addition.
using PairSum = int32_t __attribute__((vector_size(8)));

inline PairSum pairOf(ScorePair p) {
    PairSum v;
    std::memcpy(&v, &p, sizeof v);
    return v;
}

inline PairSum times(int n, ScorePair p) { return PairSum{n * p.mid, n * p.end}; }

// p when c holds, else nothing; without a branch, since such tests follow the position and
// predict badly.
inline PairSum onlyIf(bool c, ScorePair p) {
    uint64_t raw;
    std::memcpy(&raw, &p, sizeof raw);
    raw &= -static_cast<uint64_t>(c);
    PairSum v;
    std::memcpy(&v, &raw, sizeof v);
    return v;
}

// Each side's running sum in its own view. With Trace the same additions are also booked
// per term; without it the bookkeeping compiles away.
template <bool Trace>
struct EvalSums {
    PairSum side[2] = {{0, 0}, {0, 0}};
    EvalTrace* trace = nullptr;

    void add(EvalTerm term, Color c, PairSum v) {
        side[c] += v;
        if constexpr (Trace) trace->terms[term][c] += ScorePair{v[0], v[1]};
    }
    void add(EvalTerm term, Color c, ScorePair v) { add(term, c, pairOf(v)); }
};

// Runs one step of the evaluation for white, then for black, with the colour fixed at
// compile time so that every colour-dependent choice folds away:
//     bothSides([&](auto side) { constexpr Color us = decltype(side)::value; ... });
template <typename Step>
inline void bothSides(Step&& step) {
    step(std::integral_constant<Color, WHITE>{});
    step(std::integral_constant<Color, BLACK>{});
}
