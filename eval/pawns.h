// Pawn structure: analysis, per-position cache and the pawn terms.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/scorepair.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "eval/pawnentry.h"

// Floor of the square root of df * df + dr * dr, indexed by that sum (0..98): the distance
// of two squares whose files differ by df and rows by dr.
inline constexpr uint8_t Distance[100] = {
    0, 1, 1, 1, 2, 2, 2, 2, 2, 3,  //  0.. 9
    3, 3, 3, 3, 3, 3, 4, 4, 4, 4,  // 10..19
    4, 4, 4, 4, 4, 5, 5, 5, 5, 5,  // 20..29
    5, 5, 5, 5, 5, 5, 6, 6, 6, 6,  // 30..39
    6, 6, 6, 6, 6, 6, 6, 6, 6, 7,  // 40..49
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  // 50..59
    7, 7, 7, 7, 8, 8, 8, 8, 8, 8,  // 60..69
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  // 70..79
    8, 9, 9, 9, 9, 9, 9, 9, 9, 9,  // 80..89
    9, 9, 9, 9, 9, 9, 9, 9, 9, 9,  // 90..99
};

// Distance for every pair of squares, so that the evaluation looks it up in one step.
struct SquareDistanceTable {
    uint8_t d[64][64];
    constexpr SquareDistanceTable() : d() {
        for (int a = 0; a < 64; a++)
            for (int b = 0; b < 64; b++) {
                const int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
                d[a][b] = Distance[df * df + dr * dr];
            }
    }
};
inline constexpr SquareDistanceTable SquareDistance{};

inline int squareDistance(Square a, Square b) { return SquareDistance.d[a][b]; }

// Squares attacked by a set of pawns of one colour.
inline Bitboard pawnAttacksOf(Bitboard pawns, Color c) {
    constexpr Bitboard NOT_A = ~FILE_A, NOT_H = ~FILE_H;
    return c == WHITE ? ((pawns & NOT_H) << 7) | ((pawns & NOT_A) << 9)
                      : ((pawns & NOT_A) >> 7) | ((pawns & NOT_H) >> 9);
}

// rearRow value of a file that holds no pawn of the colour.
constexpr int8_t NO_PAWN_ROW[2] = {0, 7};

void ComputePawnEntry(PawnEntry& entry, const Position& pos);

// The cached entry of the position's pawn structure, computed on a key mismatch.
inline const PawnEntry& ProbePawnTable(const Position& pos, PawnTable& table) {
    PawnEntry& entry = table.entries[pos.pawnKey & (PAWN_TABLE_SIZE - 1)];
    if (entry.key != pos.pawnKey) ComputePawnEntry(entry, pos);
    return entry;
}

// Adds the pawn terms, read from the position's entry, to each side's sum. Inline, since
// it runs inside every evaluation.
template <bool Trace>
inline void AddPawnTerms(const Position& pos, const PawnEntry& entry, EvalSums<Trace>& sums) {
    const Bitboard occ = pos.all();
    const Bitboard pawns[2] = {pos.pieces[PAWN | WHITE], pos.pieces[PAWN | BLACK]};

    bothSides([&](auto side) {
        constexpr Color us = decltype(side)::value, them = us ^ 1;
        constexpr int flip = us == WHITE ? 0 : 56;
        constexpr int forward = us == WHITE ? -8 : 8;
        constexpr int ahead = us == WHITE ? NORTH : SOUTH;
        // Pawns whose stop square holds anything, and those facing an enemy pawn there.
        const Bitboard blocked = pawns[us] & (us == WHITE ? occ >> 8 : occ << 8);
        const Bitboard fenced = pawns[us] & (us == WHITE ? pawns[them] >> 8 : pawns[them] << 8);

        // 1. Passed pawns: blockade, free path, connected free passers, king distances.
        for (Bitboard b = entry.passed[us]; b;) {
            Square s = popSquare(b);
            Square stop = s + forward;
            Square rel = s ^ flip;
            // A clear path implies an empty stop square, so Blocked and Free exclude each other.
            const bool stopTaken = (occ & SquareBB[stop]) != 0;
            const bool pathClear = (Rays[s][ahead] & occ) == 0;
            const bool connected = (PawnNeighbours[s] & entry.passed[us]) != 0;
            PairSum v = pairOf(PawnPassed[rel]);
            v += onlyIf(stopTaken, PawnPassedBlocked[rel]);
            v += onlyIf(pathClear, PawnPassedFree[rel]);
            v += onlyIf(pathClear & connected, PawnConnectedFree[rel]);
            v += pairOf(KingPassedDist[squareDistance(stop, pos.kingSquare[them])]);
            v -= pairOf(KingPassedDist[squareDistance(stop, pos.kingSquare[us])]);
            sums.add(TERM_PASSED_PAWNS, us, v);
        }

        // 2. Doubled, isolated, both at once, blocked and fenced pawns: one walk over the
        //    pawns concerned, each looking up the sum of the weights that apply to it.
        const Bitboard doubled = entry.doubled[us], isolated = entry.isolated[us];
        PairSum v{0, 0};
        for (Bitboard b = doubled | isolated | blocked; b;) {
            Square s = popSquare(b);
            const int bit = 63 - s;
            const int shape =
                static_cast<int>(((doubled >> bit) & 1) | ((isolated >> bit) & 1) << 1 |
                                 ((blocked >> bit) & 1) << 2 | ((fenced >> bit) & 1) << 3);
            v += pairOf(PawnShapeWeights[shape][s ^ flip]);
        }

        // 3. With a single bishop, own pawns on its colour hem it in.
        if (pos.pieceCount[BISHOP | us] == 1) {
            const Bitboard colour =
                (pos.pieces[BISHOP | us] & LIGHT_SQUARES) ? LIGHT_SQUARES : ~LIGHT_SQUARES;
            v += times(popcount(pawns[us] & colour), PawnOnBiColor[0]);
        }
        sums.add(TERM_PAWN_STRUCTURE, us, v);
    });
}
