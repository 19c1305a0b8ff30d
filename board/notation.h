// Move text: coordinate notation out, coordinate notation or SAN in.
#pragma once

#include <string>

#include "board/position.h"

// Castling comes out as the king's move, which in Chess960 is the king taking its own rook.
std::string moveToText(Move m);
std::string moveToSan(Position& pos, Move m, const MoveList& list);
// The legal move the text names, or MOVE_NONE; the position is left unchanged.
Move parseMove(const std::string& text, Position& pos);
