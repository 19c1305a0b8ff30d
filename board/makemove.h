// Making and unmaking moves, legality, repetition and static exchange evaluation.
#pragma once

#include "board/movegen.h"
#include "board/position.h"

extern const int32_t PieceValues[14];

// Makes a generated move; an illegal one is taken back and false returned.
bool makeMove(Position& pos, Move m);
void unmakeMove(Position& pos);
void makeNullMove(Position& pos);
void unmakeNullMove(Position& pos);

// The legal moves, in generatePseudoLegal's order. Each is made and unmade to test it, so the
// position is left as it was, but for its pin record.
void generateLegal(Position& pos, MoveList& list);
// Whether the move is one of the legal moves here (MOVE_NONE never is), tested as above.
bool isLegal(Position& pos, Move m);

int repetitionCount(const Position& pos);

// No sequence of legal moves can mate: bare kings, one knight or bishop in all, or bishops
// alone that all stand on squares of one colour. The game ends at once there, so the
// game-over check and the search both score it as a draw.
inline bool isDeadPosition(const Position& pos) {
    const Bitboard kings = pos.pieces[KING | WHITE] | pos.pieces[KING | BLACK];
    const Bitboard others = pos.all() & ~kings;
    const Bitboard bishops = pos.pieces[BISHOP | WHITE] | pos.pieces[BISHOP | BLACK];
    if (others == bishops) return (bishops & LIGHT_SQUARES) == 0 || (bishops & ~LIGHT_SQUARES) == 0;
    const Bitboard knights = pos.pieces[KNIGHT | WHITE] | pos.pieces[KNIGHT | BLACK];
    return others == knights && (knights & (knights - 1)) == 0;
}
int see(const Position& pos, Move m);

// What the move takes, and the value it then leaves on the square.
struct ExchangeStart {
    int gain;
    int onTarget;
};

inline ExchangeStart exchangeStart(Move m) {
    if (const int promo = promotionOf(m))
        return {PieceValues[capturedOf(m)] + PieceValues[promo] - 100, PieceValues[promo]};
    return {PieceValues[capturedOf(m)], PieceValues[pieceOf(m)]};
}

// see(pos, m) < limit, without the exchange when its bounds decide: the mover keeps at most
// what it takes, and at least that minus what it puts on the square.
inline bool seeBelow(const Position& pos, Move m, int limit) {
    const ExchangeStart s = exchangeStart(m);
    if (s.gain < limit) return true;
    if (s.gain - s.onTarget >= limit) return false;
    return see(pos, m) < limit;
}
