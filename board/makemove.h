// Making and unmaking moves, repetition and static exchange evaluation.
#pragma once

#include "board/position.h"

extern const int32_t PieceValues[14];

// Makes a generated move; an illegal one is taken back and false returned.
bool makeMove(Position& pos, Move m);
void unmakeMove(Position& pos);
void makeNullMove(Position& pos);
void unmakeNullMove(Position& pos);

int repetitionCount(const Position& pos);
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
