// Move text: coordinate notation out, coordinate notation or SAN in.
#pragma once

#include <string>

#include "board/position.h"

// Castling comes out as the king's move, which in Chess960 is the king taking its own rook.
std::string moveToText(Move m);
// The list holds the legal moves (generateLegal): those that share the move's piece and
// square decide how much of the origin the text names.
std::string moveToSan(const Position& pos, Move m, const MoveList& list);
// The legal move the text names, or MOVE_NONE; the position is left unchanged.
Move parseMove(const std::string& text, Position& pos);
