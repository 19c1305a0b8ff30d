// The cached pawn structure. Plain data: the position carries a table of these and the
// evaluation fills them.
#pragma once

#include <cstdint>

#include "board/bitboard.h"

struct PawnEntry {
    uint32_t key;
    // [file + 1][colour]: files -1 and 8 are the border files beside the board.
    int8_t rearRow[10][2];
    Bitboard passed[2];
    Bitboard doubled[2];
    Bitboard isolated[2];
    Bitboard strong[2];
};

constexpr int PAWN_TABLE_SIZE = 131072;

struct PawnTable {
    PawnEntry entries[PAWN_TABLE_SIZE];
};
