// The 32-bit move and the fixed-size move list.
#pragma once

#include <cstdint>

using Move = uint32_t;

// Reads as a8 to a8 with no piece, a code the generators cannot produce for a real piece.
constexpr Move MOVE_NONE = 0;

constexpr int fromSquare(Move m) { return m & 63; }
constexpr int toSquare(Move m) { return (m >> 6) & 63; }
constexpr int promotionOf(Move m) { return (m >> 12) & 15; }
constexpr int capturedOf(Move m) { return (m >> 16) & 15; }
constexpr int pieceOf(Move m) { return (m >> 20) & 15; }

// Fields are joined without masking, so a square must fit 6 bits and a piece code 4. From 52 to 36
// gives 52 + 36 * 64 = 2356 in the low 12 bits.
constexpr Move makeMoveCode(int from, int to, int promotion, int captured, int piece) {
    return static_cast<Move>(from | (to << 6) | (promotion << 12) | (captured << 16) | (piece << 20));
}

// The promotion and captured fields together: a move with either is tactical.
constexpr Move TACTICAL_FIELDS = makeMoveCode(0, 0, 15, 15, 0);

constexpr bool isCapture(Move m) { return capturedOf(m) != 0; }
constexpr bool isTactical(Move m) { return (m & TACTICAL_FIELDS) != 0; }
constexpr bool isQuiet(Move m) { return (m & TACTICAL_FIELDS) == 0; }

enum CastlingWing : int { KING_SIDE = 0, QUEEN_SIDE = 1 };

struct MoveEntry {
    Move move;
    // The generators write only the move, so this holds nothing meaningful until it is assigned.
    int32_t score;
};

constexpr int MAX_MOVES = 256;

struct MoveList {
    MoveEntry entries[MAX_MOVES];
    uint64_t count;
};
