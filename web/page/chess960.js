// Chess960's start positions by their standard numbers, 0 to 959 (518 is the standard game's):
// the number's digits in mixed radix place the bishops, the queen and the knights, and the rooks
// and the king take the three squares left, the king between the rooks.
import { Chess } from 'chessops/chess';
import { parseFen } from 'chessops/fen';

export const STANDARD_NUMBER = 518;
export const POSITIONS = 960;

// Where the two knights go among the five squares the bishops and the queen leave.
const KNIGHTS = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];

// White's back rank of position N from the a-file, as letters ("RNBQKBNR"), or null for a number
// outside 0–959.
export function backRank(n) {
  if (!Number.isInteger(n) || n < 0 || n >= POSITIONS) return null;
  const rank = Array(8).fill(null);
  rank[2 * (n % 4) + 1] = 'B'; // the light-squared bishop on b, d, f or h
  n = Math.floor(n / 4);
  rank[2 * (n % 4)] = 'B'; // the dark-squared bishop on a, c, e or g
  n = Math.floor(n / 4);
  const empty = () => rank.flatMap((p, i) => (p ? [] : [i]));
  rank[empty()[n % 6]] = 'Q';
  n = Math.floor(n / 6);
  const free = empty();
  for (const k of KNIGHTS[n]) rank[free[k]] = 'N';
  const [a, k, b] = empty();
  rank[a] = 'R';
  rank[k] = 'K';
  rank[b] = 'R';
  return rank.join('');
}

// The number of a back rank ("RNBQKBNR"), or null if it is none of Chess960's.
export function numberOf(rank) {
  for (let n = 0; n < POSITIONS; n++) if (backRank(n) === rank) return n;
  return null;
}

// Position N's FEN; its castling rights name the rooks' files, as Chess960's FENs do.
export function fenOf960(n) {
  const rank = backRank(n);
  if (!rank) return null;
  const files = [...rank].flatMap((p, i) => (p === 'R' ? ['abcdefgh'[i]] : []));
  const rights = files.map((f) => f.toUpperCase()).reverse().join('') + [...files].reverse().join('');
  return `${rank.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${rank} w ${rights} - 0 1`;
}

// Position N as a chessops position.
export const position960 = (n) => Chess.fromSetup(parseFen(fenOf960(n)).unwrap()).unwrap();

// A random number 0–959 from RANDOM (a function giving [0, 1)).
export const randomNumber = (random = Math.random) => Math.floor(random() * POSITIONS);

// Whether POS can only be played as Chess960: a castling right of a king or a rook off the
// standard game's squares.
export function needsChess960(pos) {
  for (const rook of pos.castles.castlingRights) {
    const white = rook < 8;
    if (pos.board.kingOf(white ? 'white' : 'black') !== (white ? 4 : 60) || ![0, 7, 56, 63].includes(rook)) return true;
  }
  return false;
}
