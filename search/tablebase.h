// The search's view of the Syzygy prober.
#pragma once

#include <string>

#include "board/position.h"

struct Engine;

// Loads the tables of a directory list (";" or ":" separated) and prints "Found N tablebases.";
// an empty text or "<empty>" unloads everything and prints nothing. Command thread only, while
// no search runs.
void InitTablebases(const std::string& paths);
// For a process about to end, from any thread: removes the folder of links the prober was
// given in place of a path with damaged files, having let go of the tables first. A probe
// running meanwhile is waited for, later ones find no tables, and nothing is loaded again.
void ReleaseTablebases();
// Largest piece count with tables loaded; 0 when none.
int TbLargest();

enum TbProbeResult { TB_NO_CUT, TB_CUT };
// The in-tree WDL probe of an alpha-beta node; on a cut, stores the result and sets `score`.
TbProbeResult ProbeInTree(Engine& e, int depth, int ply, int alpha, int beta, int& score);
// The move the tables choose at the root, or MOVE_NONE.
// None of the probes below answers where the side to move can castle: the tables hold no
// castling rights.
Move ProbeRootTablebase(Engine& e);

// A root move with the result the tables give it: wdl from the mover's view, and the distance
// to the next capture or pawn move that keeps that result.
struct TableRootMove {
    Move move;
    int wdl;
    int dtz;
};
// Every legal root move as the tables value it, the tables' own choice first and the others
// best first; 0 when the tables cannot answer or castling is possible.
int ProbeRootTablebaseMoves(Engine& e, TableRootMove* moves);
// The score the tree gives a root move of this tablebase value: a win or loss one ply away.
int TbMoveScore(int wdl);
// The line the tables play after the root move `first`: each side's move as the tables choose
// it, up to mate or stalemate, a draw by rule, a position they cannot answer, or `limit` moves
// in all. Returns its length; each probe counts as a tablebase hit.
int TableLine(Engine& e, Move first, Move* line, int limit);

// Win/draw/loss for the side to move (-2 loss, -1 loss saved by the fifty-move rule, 0 draw,
// 1 win spoiled by it, 2 win) as the tables hold it for a fifty-move counter of 0.
// False when the tables cannot answer.
bool ProbeWdl(const Position& pos, int& wdl);
// The root probe, counting the fifty-move counter and the en-passant square. False when the
// tables cannot answer; otherwise `wdl` is the result the tables' move keeps and `move` that
// move as generated here, or MOVE_NONE when the side to move is mated (wdl -2), stalemated
// (wdl 0) or the move is not a legal one. The position is left as it was.
bool ProbeRoot(Position& pos, Move& move, int& wdl);
