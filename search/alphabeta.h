// The principal-variation search below the root.
#pragma once

struct Engine;

// The score of the node at `ply`, `depth` plies deep, within the window. `afterNull`: the move
// into the node was a null move, so it neither counts a repetition nor tries another null move;
// `allowPruning`: the node may prune before it searches a move.
int AlphaBeta(Engine& e, int alpha, int beta, int depth, int ply, bool afterNull, bool allowPruning);
