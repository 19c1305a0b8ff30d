// The game: a start position and the moves played from it, under chessops' rules. The page's
// own rules only decide which moves are legal and how they are written; scores and lines come
// from the engine.
import { Chess, castlingSide, normalizeMove } from 'chessops/chess';
import { chessgroundDests } from 'chessops/compat';
import { INITIAL_FEN, makeFen } from 'chessops/fen';
import { makeSan, parseSan } from 'chessops/san';
import { kingCastlesTo, makeSquare, makeUci, opposite, parseSquare, parseUci } from 'chessops/util';

export const capital = (text) => text[0].toUpperCase() + text.slice(1);

export const fenOf = (pos) => makeFen(pos.toSetup());

// The repetition key of a position: the FEN without its move counters.
const repetitionKey = (pos) => fenOf(pos).split(' ').slice(0, 4).join(' ');

// A result that one side wins.
export const win = (winner, text) => ({ score: winner === 'white' ? '1-0' : '0-1', text });
export const lostOnTime = (loser) => win(opposite(loser), `${capital(loser)} loses on time.`);
export const resigns = (loser) => win(opposite(loser), `${capital(loser)} resigns.`);

// A result as the page writes it: "1-0 · White mates.", "½-½ · Draw by stalemate.".
export const resultText = (result) => (result ? `${result.score.replaceAll('1/2', '½')} · ${result.text}` : '');

// The move in the engine's notation: castling is the king's two-square move, where chessops
// moves the king onto its rook.
export function engineUci(pos, move) {
  const side = castlingSide(pos, move);
  if (side === undefined) return makeUci(move);
  return makeSquare(move.from) + makeSquare(kingCastlesTo(pos.turn, side));
}

// A move of the engine's (or typed in coordinates) as a legal chessops move, or undefined.
export function legalFromUci(pos, text) {
  const move = parseUci(text);
  if (move === undefined || !('from' in move)) return undefined;
  const normal = normalizeMove(pos, move);
  return pos.isLegal(normal) ? normal : undefined;
}

// A move typed in the Move field: SAN (e4, Nf3, O-O, exd8=Q) or coordinates (e7e8q).
export function typedMove(pos, text) {
  const word = text.trim();
  return parseSan(pos, word) ?? legalFromUci(pos, word.toLowerCase());
}

// Chess960 castles by the king moving onto its rook. Players of the standard game move it two
// squares towards the rook instead, so that square castles too where it can mean nothing else:
// it lies between the king and the rook, neither over the rook nor on a piece. That leaves out a
// king already on the square it castles to. Returns those squares, each with its rook's square.
export function twoSquareCastles(pos) {
  const castles = new Map();
  const king = pos.board.kingOf(pos.turn);
  if (king === undefined) return castles;
  const dests = pos.dests(king);
  for (const [side, step] of [['a', -2], ['h', 2]]) {
    const rook = pos.castles.rook[pos.turn][side];
    if (rook === undefined || !dests.has(rook)) continue;
    const to = king + step;
    if (step < 0 ? to > rook : to < rook) castles.set(to, rook);
  }
  return castles;
}

// The board's destinations for POS, as chessground takes them; in CHESS960 with the king's
// two-square castling.
export function boardDests(pos, chess960) {
  if (!chess960) return chessgroundDests(pos);
  const dests = chessgroundDests(pos, { chess960: true });
  const king = makeSquare(pos.board.kingOf(pos.turn));
  for (const to of twoSquareCastles(pos).keys()) dests.get(king).push(makeSquare(to));
  return dests;
}

// A move made on the board from square ORIG to DEST: {move} when legal, {promotion: {from, to}}
// when a pawn reaches the last rank and its piece is still to be chosen, {} when illegal. The
// king castles onto its rook, or by its two-square move: in CHESS960 only where boardDests has it.
export function boardMove(pos, orig, dest, chess960 = false) {
  const from = parseSquare(orig);
  const to = parseSquare(dest);
  if (from === undefined || to === undefined) return {};
  const lastRank = pos.turn === 'white' ? 7 : 0;
  if (pos.board.get(from)?.role === 'pawn' && to >> 3 === lastRank) return { promotion: { from, to } };
  if (!chess960) {
    const move = normalizeMove(pos, { from, to });
    return pos.isLegal(move) ? { move } : {};
  }
  // Not isLegal, which takes any two-square king move for castling.
  const rook = from === pos.board.kingOf(pos.turn) ? twoSquareCastles(pos).get(to) : undefined;
  const move = { from, to: rook ?? to };
  return pos.dests(from).has(move.to) ? { move } : {};
}

// A line of the engine's moves in SAN with move numbers ("1. e4 e5 2. Nf3", "3… Nc6"), up to
// the first move that is not legal.
export const sanLine = (pos, uciMoves) => sanMoves(pos, uciMoves).map(({ prefix, san }) => prefix + san).join(' ');

// The same line move by move: {prefix ("1. ", "3… " or ''), san, move (chessops')}.
export function sanMoves(pos, uciMoves) {
  const p = pos.clone();
  const out = [];
  let number = p.fullmoves;
  for (const [i, text] of uciMoves.entries()) {
    const move = legalFromUci(p, text);
    if (!move) break;
    const prefix = p.turn === 'white' ? `${number}. ` : i === 0 ? `${number}… ` : '';
    out.push({ prefix, san: makeSan(p, move), move });
    if (p.turn === 'black') number++;
    p.play(move);
  }
  return out;
}

export class Game {
  constructor(start = Chess.default()) {
    this.setStart(start);
  }

  setStart(pos) {
    this.chess960 ??= false; // a Chess960 game: the engine in its Chess960 mode takes castling as king takes rook
    this.startFen = fenOf(pos);
    this.positions = [pos]; // positions[i] is the position before move i; the last one is the current
    this.moves = []; // chessops moves
    this.sans = [];
    this.result = null; // {score: '1-0' | '0-1' | '1/2-1/2', text, recorded?}
  }

  get current() {
    return this.positions[this.positions.length - 1];
  }

  get fen() {
    return fenOf(this.current);
  }

  get lastMove() {
    return this.moves[this.moves.length - 1];
  }

  // Plays a legal move; returns the outcome it brings (mate, a draw) or null. A PGN's recorded
  // result is that of the game as loaded: a move played on starts another.
  play(move) {
    const next = this.current.clone();
    this.sans.push(makeSan(this.current, move));
    next.play(move);
    if (this.result?.recorded) this.result = null;
    this.positions.push(next);
    this.moves.push(move);
    return this.outcome();
  }

  // Sets up START with MOVES played from it, and the result: the final position's own, or else
  // RECORDED (a PGN's result, which the board does not show).
  load(start, moves, recorded = null) {
    this.setStart(start);
    for (const move of moves) this.play(move);
    this.result = this.outcome() ?? recorded;
  }

  // The result the current position decides by the rules, or null.
  outcome() {
    const pos = this.current;
    if (pos.isCheckmate()) {
      const winner = opposite(pos.turn);
      return win(winner, `${capital(winner)} mates.`);
    }
    if (pos.isStalemate()) return { score: '1/2-1/2', text: 'Draw by stalemate.' };
    if (pos.isInsufficientMaterial()) return { score: '1/2-1/2', text: 'Draw: neither side can mate.' };
    if (pos.halfmoves >= 100) return { score: '1/2-1/2', text: 'Draw by the fifty-move rule.' };
    const key = repetitionKey(pos);
    if (this.positions.filter((p) => repetitionKey(p) === key).length >= 3) {
      return { score: '1/2-1/2', text: 'Draw by threefold repetition.' };
    }
    return null;
  }

  // The moves played, in the engine's notation.
  uciMoves() {
    return this.moves.map((m, i) => (this.chess960 ? makeUci(m) : engineUci(this.positions[i], m)));
  }

  // The UCI command that sets up the current position.
  positionCommand() {
    const moves = this.uciMoves();
    const start = this.startFen === INITIAL_FEN && !this.chess960 ? 'startpos' : `fen ${this.startFen}`;
    return `position ${start}${moves.length ? ` moves ${moves.join(' ')}` : ''}`;
  }

  // The move list's rows: {number, text}, White's and Black's move of a number together; a
  // game that starts with Black's move opens with "… e5".
  moveRows() {
    const rows = [];
    let number = this.positions[0].fullmoves;
    for (let i = 0; i < this.sans.length; i++) {
      const white = this.positions[i].turn === 'white';
      if (white || i === 0) rows.push({ number, text: white ? this.sans[i] : `… ${this.sans[i]}` });
      else rows[rows.length - 1].text += ` ${this.sans[i]}`;
      if (!white) number++;
    }
    return rows;
  }
}
