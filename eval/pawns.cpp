#include "eval/pawns.h"

namespace {

constexpr Bitboard NOT_A = ~FILE_A, NOT_H = ~FILE_H;

// The squares on the two files beside a set of squares.
inline Bitboard besideFiles(Bitboard b) { return ((b & NOT_H) >> 1) | ((b & NOT_A) << 1); }

}  // namespace

void ComputePawnEntry(PawnEntry& entry, const Position& pos) {
    const Bitboard pawns[2] = {pos.pieces[PAWN | WHITE], pos.pieces[PAWN | BLACK]};

    // 1. Empty structure.
    entry.key = pos.pawnKey;
    for (auto& rear : entry.rearRow) {
        rear[WHITE] = NO_PAWN_ROW[WHITE];
        rear[BLACK] = NO_PAWN_ROW[BLACK];
    }
    for (Color c = WHITE; c <= BLACK; c++)
        entry.passed[c] = entry.doubled[c] = entry.isolated[c] = 0;

    // 2. Strong squares start as everything the pawns attack; step 4 removes the challenged ones.
    entry.strong[WHITE] = pawnAttacksOf(pawns[WHITE], WHITE);
    entry.strong[BLACK] = pawnAttacksOf(pawns[BLACK], BLACK);

    // 3. Rear rows: white's pawn nearest the 1st rank, black's nearest the 8th.
    for (Bitboard b = pawns[WHITE]; b;) {
        Square s = popSquare(b);
        int8_t& rear = entry.rearRow[fileOf(s) + 1][WHITE];
        if (rowOf(s) > rear) rear = static_cast<int8_t>(rowOf(s));
    }
    for (Bitboard b = pawns[BLACK]; b;) {
        Square s = popSquare(b);
        int8_t& rear = entry.rearRow[fileOf(s) + 1][BLACK];
        if (rowOf(s) < rear) rear = static_cast<int8_t>(rowOf(s));
    }

    // 4. White pawns; a black pawn level with a white one on a neighbouring file does not stop it.
    const auto& rear = entry.rearRow;
    for (Bitboard b = pawns[WHITE]; b;) {
        Square s = popSquare(b);
        int r = rowOf(s), f = fileOf(s) + 1;
        if (r < rear[f][BLACK] && r <= rear[f - 1][BLACK] && r <= rear[f + 1][BLACK])
            entry.passed[WHITE] |= SquareBB[s];
        if (r != rear[f][WHITE]) entry.doubled[WHITE] |= SquareBB[s];
        if (rear[f - 1][WHITE] == NO_PAWN_ROW[WHITE] && rear[f + 1][WHITE] == NO_PAWN_ROW[WHITE])
            entry.isolated[WHITE] |= SquareBB[s];
        entry.strong[BLACK] &= ~besideFiles(Rays[s][NORTH]);
    }

    // 5. Black pawns, the same toward the 1st rank.
    for (Bitboard b = pawns[BLACK]; b;) {
        Square s = popSquare(b);
        int r = rowOf(s), f = fileOf(s) + 1;
        if (r > rear[f][WHITE] && r >= rear[f - 1][WHITE] && r >= rear[f + 1][WHITE])
            entry.passed[BLACK] |= SquareBB[s];
        if (r != rear[f][BLACK]) entry.doubled[BLACK] |= SquareBB[s];
        if (rear[f - 1][BLACK] == NO_PAWN_ROW[BLACK] && rear[f + 1][BLACK] == NO_PAWN_ROW[BLACK])
            entry.isolated[BLACK] |= SquareBB[s];
        entry.strong[WHITE] &= ~besideFiles(Rays[s][SOUTH]);
    }
}
