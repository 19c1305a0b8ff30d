// The game review: every position of a game's main line searched in turn, each move marked by
// the winning chances it gave away, and the evaluation over the game for its graph. Nothing here
// touches the page or the engine; page.js sends what a review asks for and hands it the answers.
import { makeSan } from 'chessops/san';
import { parseInfo } from './analysis.js';
import { Game, legalFromUci } from './game.js';

// A move is marked by the drop in the expected score (0 a loss, 1 a win) of the side that made
// it, from the position before to the position after; the worst mark whose drop it reaches.
export const MARKS = [
  { kind: 'blunder', glyph: '??', drop: 0.15, name: 'Blunder' },
  { kind: 'mistake', glyph: '?', drop: 0.1, name: 'Mistake' },
  { kind: 'inaccuracy', glyph: '?!', drop: 0.05, name: 'Inaccuracy' },
];

// How long each position is searched: a depth or a time per move, within these limits.
export const REVIEW_LIMITS = {
  depth: { min: 1, max: 40, fallback: 12 },
  seconds: { min: 0.1, max: 60, fallback: 1 },
};

// A limit the fields give (KIND 'depth' or 'seconds', AMOUNT a number), within its bounds:
// {kind, amount, go (the search command), ms (a time search's length, or null)}.
export function reviewLimit(kind, amount) {
  const by = kind === 'seconds' ? 'seconds' : 'depth';
  const { min, max, fallback } = REVIEW_LIMITS[by];
  let n = Number.isFinite(amount) && amount > 0 ? amount : fallback;
  n = Math.min(Math.max(n, min), max);
  if (by === 'depth') {
    n = Math.floor(n);
    return { kind: by, amount: n, go: `go depth ${n}`, ms: null };
  }
  const ms = Math.round(n * 1000);
  return { kind: by, amount: ms / 1000, go: `go movetime ${ms}`, ms };
}

// The cp scale where the engine gave no chances: the logistic that lichess fits to its games.
const CP_SCALE = 0.00368208;

// The expected score of the side to move from a search's score ({kind, value}) and, where the
// engine gave it, its WDL (per mille). A mate is a win or a loss outright; "mate 0" is the side
// to move mated.
export function expectedScore(score, wdl) {
  if (score.kind === 'mate') return score.value > 0 ? 1 : 0;
  if (wdl) return (wdl[0] + wdl[1] / 2) / 1000;
  return 1 / (1 + Math.exp(-CP_SCALE * score.value));
}

// An evaluation of a position: the side to move's expected score and the move Vexa chose (SAN,
// or null). FINAL positions, those the rules end, need no search: a mate lost, a draw even.
export function ruledEvaluation(outcome) {
  const mated = outcome.score !== '1/2-1/2'; // the rules decide a game only by a mate
  return { expected: mated ? 0 : 0.5, best: null, score: mated ? { kind: 'mate', value: 0 } : { kind: 'cp', value: 0 } };
}

// The mark of a move from EVALS of the positions before and after it, PLAYED its SAN: null
// where either is missing, where the move is Vexa's own choice (what the side gives away by it
// is the search's horizon, not the player's) or where the drop reaches no mark.
export function markOf(before, after, played) {
  if (!before || !after) return null;
  if (before.best === played) return null;
  const drop = before.expected - (1 - after.expected);
  const mark = MARKS.find((m) => drop >= m.drop - 1e-9);
  return mark ? { ...mark, drop, better: before.best } : null;
}

// The marks of the moves (SANS) from the positions' EVALS (evals[i] before move i, evals[i + 1]
// after it; undefined where not reviewed): one entry a move, null for none.
export const reviewMarks = (evals, sans) => sans.map((san, i) => markOf(evals[i], evals[i + 1], san));

// White's expected score at each reviewed position: [{ply, white}], WHITEFIRST telling who moves
// in the first position.
export function whiteCurve(evals, whiteFirst) {
  const curve = [];
  evals.forEach((ev, ply) => {
    if (!ev) return;
    const whiteToMove = (ply % 2 === 0) === whiteFirst;
    curve.push({ ply, white: whiteToMove ? ev.expected : 1 - ev.expected });
  });
  return curve;
}

// How many marks of each kind each side made: {white: {blunder, mistake, inaccuracy}, black: …}.
export function markCounts(marks, whiteFirst) {
  const counts = {};
  for (const side of ['white', 'black']) counts[side] = Object.fromEntries(MARKS.map((m) => [m.kind, 0]));
  marks.forEach((mark, i) => {
    if (mark) counts[(i % 2 === 0) === whiteFirst ? 'white' : 'black'][mark.kind]++;
  });
  return counts;
}

// A side's marks in words: "2 inaccuracies · 1 mistake · 0 blunders".
export function countsText(counts) {
  const plural = { blunder: 'blunders', mistake: 'mistakes', inaccuracy: 'inaccuracies' };
  return [...MARKS].reverse().map((m) => `${counts[m.kind]} ${counts[m.kind] === 1 ? m.kind : plural[m.kind]}`).join(' · ');
}

// One review of GAME (a Game: its start and main line) under LIMIT (reviewLimit's). The page
// asks next() for the commands of the position to search, hands it the search's info lines
// and its bestmove, and asks again, until next() says there is nothing left; stop() ends it
// where it is, with the positions already searched kept.
export class GameReview {
  constructor(game, limit) {
    this.limit = limit;
    this.positions = game.positions;
    this.sans = game.sans;
    this.whiteFirst = game.positions[0].turn === 'white';
    this.evals = new Array(game.positions.length).fill(undefined);
    // Each position's command and the result the rules give it, from the game played again.
    const line = new Game(game.positions[0]);
    line.chess960 = game.chess960;
    this.commands = [];
    this.outcomes = [];
    for (let i = 0; i < game.positions.length; i++) {
      this.commands.push(line.positionCommand());
      this.outcomes.push(line.outcome());
      if (i < game.moves.length) line.play(game.moves[i]);
    }
    this.index = 0; // the position searched now, or next
    this.running = true;
    this.heard = null; // the search's last line with a score: the exact one, or a bound if none yet
  }

  get total() {
    return this.positions.length;
  }

  get done() {
    return this.evals.filter(Boolean).length;
  }

  // The commands to search the next position, or null when the review is over. Positions the
  // rules end are evaluated here.
  next() {
    while (this.running && this.index < this.total && this.outcomes[this.index]) {
      this.evals[this.index] = ruledEvaluation(this.outcomes[this.index]);
      this.index++;
    }
    if (!this.running || this.index >= this.total) {
      this.running = false;
      return null;
    }
    this.heard = null;
    return [this.commands[this.index], this.limit.go];
  }

  // An info line of the search out.
  info(line) {
    const info = parseInfo(line);
    if (!this.running || info.multipv !== 1 || !info.score) return;
    if (info.bound && this.heard && !this.heard.bound) return;
    this.heard = info;
  }

  // The search's bestmove: the position's evaluation from its last line (none without one).
  answer(best) {
    if (!this.running) return;
    const pos = this.positions[this.index];
    const heard = this.heard;
    if (heard) {
      const move = legalFromUci(pos, best ?? '') ?? legalFromUci(pos, heard.pv?.[0] ?? '');
      this.evals[this.index] = {
        expected: expectedScore(heard.score, heard.wdl),
        best: move ? makeSan(pos, move) : null,
        score: heard.score,
      };
    }
    this.index++;
  }

  stop() {
    this.running = false;
  }

  marks() {
    return reviewMarks(this.evals, this.sans);
  }

  curve() {
    return whiteCurve(this.evals, this.whiteFirst);
  }
}
