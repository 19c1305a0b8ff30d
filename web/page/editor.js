// The board editor's position: the pieces put on the board, the side to move, the castling
// rights and the en-passant square, written as a FEN and read by the rules library as any FEN
// is, so that a position it refuses is refused in the same words.
import { Board } from 'chessops/board';
import { makeBoardFen, makeFen } from 'chessops/fen';
import { SquareSet } from 'chessops/squareSet';
import { makeSquare, parseSquare } from 'chessops/util';
import { readFen } from './pgn-fen.js';

// The four castling rights: each needs its king and its rook on their squares.
export const CASTLING = [
  { id: 'K', color: 'white', king: 'e1', rook: 'h1' },
  { id: 'Q', color: 'white', king: 'e1', rook: 'a1' },
  { id: 'k', color: 'black', king: 'e8', rook: 'h8' },
  { id: 'q', color: 'black', king: 'e8', rook: 'a8' },
];

// The board of the editor's pieces: a map of squares ("e4") to pieces ({role, color}), as the
// board on the page holds them. Squares that are not on the board are left out.
export function boardOf(pieces) {
  const board = Board.empty();
  for (const [key, piece] of pieces) {
    const square = parseSquare(key);
    if (square !== undefined) board.set(square, { role: piece.role, color: piece.color });
  }
  return board;
}

const stands = (board, key, role, color) => {
  const piece = board.get(parseSquare(key));
  return piece?.role === role && piece.color === color;
};

// The castling rights whose king and rook stand where they must.
export function castlingPossible(board) {
  return new Set(CASTLING.filter((c) => stands(board, c.king, 'king', c.color) && stands(board, c.rook, 'rook', c.color)).map((c) => c.id));
}

// The en-passant squares a position may have: behind a pawn of the side not to move that can
// just have gone two squares forward (the two squares it crossed are empty).
export function epSquares(board, turn) {
  const [pawnRank, passed, from] = turn === 'white' ? [4, 5, 6] : [3, 2, 1];
  const them = turn === 'white' ? 'black' : 'white';
  const out = [];
  for (let file = 0; file < 8; file++) {
    const pawn = board.get(pawnRank * 8 + file);
    if (pawn?.role !== 'pawn' || pawn.color !== them) continue;
    if (board.get(passed * 8 + file) || board.get(from * 8 + file)) continue;
    out.push(makeSquare(passed * 8 + file));
  }
  return out;
}

// The editor's position ({board, turn, castling: a set of "K", "Q", "k", "q", ep: a square or
// ''}) as a FEN: of the rights and the en-passant square asked for, those the board allows.
export function editorFen({ board, turn, castling, ep }) {
  const possible = castlingPossible(board);
  let rights = SquareSet.empty();
  for (const c of CASTLING) if (castling.has(c.id) && possible.has(c.id)) rights = rights.with(parseSquare(c.rook));
  const epSquare = ep && epSquares(board, turn).includes(ep) ? parseSquare(ep) : undefined;
  return makeFen({
    board, pockets: undefined, turn, castlingRights: rights, epSquare, remainingChecks: undefined, halfmoves: 0, fullmoves: 1,
  });
}

// The editor's position as the rules library reads it: {pos}, or {error} in words.
export const readEditor = (state) => readFen(editorFen(state));

// The editor set up at POS: its pieces, side to move, castling rights and en-passant square.
export function editorState(pos) {
  const rooks = pos.castles.castlingRights;
  return {
    board: pos.board.clone(),
    turn: pos.turn,
    castling: new Set(CASTLING.filter((c) => rooks.has(parseSquare(c.rook))).map((c) => c.id)),
    ep: pos.epSquare === undefined ? '' : makeSquare(pos.epSquare),
  };
}

// The editor with nothing on the board.
export const emptyEditor = () => ({ board: Board.empty(), turn: 'white', castling: new Set(), ep: '' });

// The board part of a FEN, for the page's board.
export const boardFen = (board) => makeBoardFen(board);
