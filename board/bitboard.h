// Squares, bitboards and the attack tables.
// Square 0 is a8, 7 is h8, 56 is a1, 63 is h1; square s is bit 63 - s of a Bitboard,
// so the least significant set bit is always the highest-numbered square.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;
using Square = int;

constexpr Square NO_SQUARE = 64;

using Color = int;
constexpr Color WHITE = 0;
constexpr Color BLACK = 1;

enum Direction : int {
    EAST = 0, NORTH_EAST = 1, NORTH = 2, NORTH_WEST = 3,
    WEST = 4, SOUTH_WEST = 5, SOUTH = 6, SOUTH_EAST = 7
};

constexpr int fileOf(Square s) { return s & 7; }
constexpr int rowOf(Square s) { return s >> 3; }
constexpr Square mirrorSquare(Square s) { return s ^ 56; }

struct MagicEntry {
    Bitboard mask;
    uint64_t magic;
    int shift;
    int32_t offset;
};

// Process-wide tables, built once by initBitboards and read-only afterwards.
extern Bitboard SquareBB[64];
extern Bitboard Rays[64][8];
extern Bitboard Between[64][64];
extern Bitboard BishopPseudoAttacks[64];
extern Bitboard RookPseudoAttacks[64];
extern Bitboard KnightAttacks[64];
extern Bitboard KingAttacks[64];
extern Bitboard PawnAttacks[64][2];
extern Bitboard PawnNeighbours[64];
extern MagicEntry BishopMagics[64];
extern MagicEntry RookMagics[64];
extern Bitboard* BishopAttackTable;
extern Bitboard* RookAttackTable;

constexpr Bitboard RANK_8 = 0xFF00000000000000ULL;
constexpr Bitboard RANK_1 = 0x00000000000000FFULL;
constexpr Bitboard FILE_A = 0x8080808080808080ULL;
constexpr Bitboard FILE_H = 0x0101010101010101ULL;
// Squares whose file and row sum is even: a8, c8, ..., b7, ..., h1 (the light squares).
constexpr Bitboard LIGHT_SQUARES = 0xAA55AA55AA55AA55ULL;

void initBitboards();

inline Bitboard bishopAttacks(Square s, Bitboard occ) {
    const MagicEntry& m = BishopMagics[s];
    return BishopAttackTable[m.offset + (((occ & m.mask) * m.magic) >> m.shift)];
}

inline Bitboard rookAttacks(Square s, Bitboard occ) {
    const MagicEntry& m = RookMagics[s];
    return RookAttackTable[m.offset + (((occ & m.mask) * m.magic) >> m.shift)];
}

inline Bitboard queenAttacks(Square s, Bitboard occ) {
    return bishopAttacks(s, occ) | rookAttacks(s, occ);
}

// The popcount build uses the processor instruction; the portable one counts in software.
inline int popcount(Bitboard b) {
#ifdef VEXA_POPCNT
    return __builtin_popcountll(b);
#else
    if (b == 0) return 0;
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    b = (b + (b >> 8)) & 0x00FF00FF00FF00FFULL;
    uint32_t x = static_cast<uint32_t>(b) + static_cast<uint32_t>(b >> 32);
    x = x + (x >> 16);
    return static_cast<int>(x & 0x7F);
#endif
}

// Highest-numbered square of a non-empty set (its least significant bit).
inline Square lsbSquare(Bitboard b) { return 63 - __builtin_ctzll(b); }

// The same as an unsigned index, for table lookups in hot loops.
inline unsigned lsbSquareIndex(Bitboard b) { return static_cast<unsigned>(__builtin_ctzll(b)) ^ 63u; }

// Takes the next square of a set off it, visiting from h1 toward a8.
inline Square popSquare(Bitboard& b) {
    Square s = lsbSquare(b);
    b &= b - 1;
    return s;
}
