// The analysis: the engine's info lines read, their scores written from White's side, and what
// the analysis view shows as lines come in.
import { makeSquare } from 'chessops/util';
import { legalFromUci, sanLine, sanMoves } from './game.js';

// The analysis button says what a press does.
export const analyseLabel = (analysing) => (analysing ? 'Stop analysis' : 'Start analysis');

const NUMBERS = ['depth', 'nodes', 'time', 'multipv', 'nps', 'seldepth', 'tbhits'];

// An info line's figures: {multipv, depth, nodes, time, nps, seldepth, tbhits, score: {kind,
// value}, bound: 'lowerbound' | 'upperbound', wdl: [win, draw, loss] (per mille, the side to
// move's), pv: [uci…]}, each only where the line has it.
export function parseInfo(line) {
  const words = line.split(' ');
  const info = { multipv: 1 };
  for (let i = 1; i < words.length; i++) {
    const w = words[i];
    if (NUMBERS.includes(w)) {
      info[w] = Number(words[++i]);
    } else if (w === 'score') {
      info.score = { kind: words[++i], value: Number(words[++i]) };
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.bound = words[++i];
    } else if (w === 'wdl') {
      info.wdl = words.slice(i + 1, i + 4).map(Number);
      i += 3;
    } else if (w === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    }
  }
  return info;
}

// The engine's score units: a tablebase win at ply p scores TB_WIN - p centipawns (a loss
// p - TB_WIN), and no line is longer than MAX_PLY.
export const TB_WIN = 22639;
export const MAX_PLY = 128;

// A line the tables gave for the root, where nothing was searched.
export const rootFromTables = (info) => info.nodes === 0 && info.tbhits > 0;

// The score of an info line from White's side; a bound as the side it lies on. FROMTABLES: the
// tables decided the root, so a score of 0 is their draw.
export function scoreText(info, whiteToMove, fromTables = rootFromTables(info)) {
  const text = formatScore(info.score, whiteToMove, fromTables);
  if (!info.bound) return text;
  return `${(info.bound === 'lowerbound') === whiteToMove ? '≥' : '≤'} ${text}`;
}

// Whether the tables decided SCORE: a tablebase win or loss, or their draw at a root they decided.
const tablesDecide = (score, fromTables) =>
  score.kind === 'cp' && (Math.abs(score.value) >= TB_WIN - MAX_PLY || (fromTables && score.value === 0));

// A score of the side to move, from White's side: "+0.35", "#3", "#-2", a tablebase result in words.
export function formatScore(score, whiteToMove, fromTables) {
  const sign = whiteToMove ? 1 : -1;
  if (score.kind === 'mate') {
    const m = score.value * sign;
    return m > 0 ? `#${m}` : `#-${-m}`;
  }
  const cp = score.value * sign;
  if (tablesDecide(score, fromTables)) return cp === 0 ? 'Draw (tablebase)' : `${cp > 0 ? 'White' : 'Black'} wins (tablebase)`;
  return `${cp > 0 ? '+' : ''}${(cp / 100).toFixed(2)}`;
}

// White's share of the evaluation bar, in percent.
export function whiteShare(score, whiteToMove) {
  const sign = whiteToMove ? 1 : -1;
  if (score.kind === 'mate') return score.value * sign > 0 ? 100 : 0;
  const cp = score.value * sign;
  return 50 + 50 * (2 / (1 + Math.exp(-cp / 400)) - 1);
}

// The chances of WDL (the side to move's, per mille) from White's side in whole percents that
// add up to 100: [White wins, draw, Black wins].
export function wdlPercents(wdl, whiteToMove) {
  const share = whiteToMove ? wdl : [...wdl].reverse();
  const total = share.reduce((a, b) => a + b, 0) || 1;
  const exact = share.map((x) => (100 * x) / total);
  const whole = exact.map(Math.floor);
  // The percents left over go to the largest remainders.
  const order = [0, 1, 2].sort((a, b) => exact[b] - whole[b] - (exact[a] - whole[a]));
  const left = 100 - whole.reduce((a, b) => a + b, 0);
  for (let k = 0; k < left; k++) whole[order[k]]++;
  return whole;
}

// Beside a line's score: "41/39/20", White's win, the draw and Black's win in percent.
export const wdlText = (wdl, whiteToMove) => wdlPercents(wdl, whiteToMove).join('/');

// The same in words, for the headline: "White 41% · draw 39% · Black 20%".
export function wdlWords(wdl, whiteToMove) {
  const [w, d, b] = wdlPercents(wdl, whiteToMove);
  return `White ${w}% · draw ${d}% · Black ${b}%`;
}

// A count as the page shows it: 950, 1.5 k, 2.35 M.
export function formatCount(n) {
  if (n >= 1e6) return `${(n / 1e6).toFixed(2)} M`;
  if (n >= 1e3) return `${(n / 1e3).toFixed(1)} k`;
  return String(n);
}

// The board's brushes for the arrows of the lines: the best line's, and the others' fainter.
export const BEST_BRUSH = 'paleBlue';
export const OTHER_BRUSH = 'faintBlue';
export const BRUSHES = { [OTHER_BRUSH]: { key: 'fb', color: '#003088', opacity: 0.25, lineWidth: 9 } };

// What the analysis view shows: one line for each MultiPV line, and for the first the headline.
export class AnalysisView {
  constructor() {
    this.reset();
  }

  reset() {
    this.kept = []; // kept[multipv - 1]: {text, bound, score, wdl (wdlText's or ''), moves (sanMoves')}
    // The tables decided the root: the search that follows their lines keeps their result.
    this.tableRoot = false;
  }

  get lines() {
    return this.kept.filter(Boolean).map(({ text }) => text);
  }

  // The lines as the view draws them, move by move: {score, wdl, moves: [{prefix, san}]}, WDL
  // only where the engine gave the chances.
  get rows() {
    return this.kept.filter(Boolean).map(({ score, wdl, moves }) => ({
      score, ...(wdl ? { wdl } : {}), moves: moves.map(({ prefix, san }) => ({ prefix, san })),
    }));
  }

  // An arrow for each line's first move, the first line's in the strong brush, the others'
  // fainter: [{orig, dest, brush}].
  get arrows() {
    return this.kept.filter((k) => k?.moves.length).map(({ moves }, i) => ({
      orig: makeSquare(moves[0].move.from),
      dest: makeSquare(moves[0].move.to),
      brush: i === 0 ? BEST_BRUSH : OTHER_BRUSH,
    }));
  }

  // The moves of shown line LINE (0 for the first) up to and with its move PLY (0 for the
  // first), as chessops moves; [] when there is no such move.
  movesTo(line, ply) {
    const moves = this.kept.filter(Boolean)[line]?.moves ?? [];
    return ply < moves.length ? moves.slice(0, ply + 1).map(({ move }) => move) : [];
  }

  // Takes an info line about POS. Returns null for a line without a score and a PV; otherwise
  // {lines, headline}, where headline (null but for the first line) holds the score, depth and
  // speed texts, the chances in words (wdl, '' when the engine gave none), whether the search's figures and the tablebase hits show, and, when the line
  // replaced the one shown, the bar's width and the first move's squares (null if none).
  update(line, pos) {
    const info = parseInfo(line);
    if (!info.pv || info.score === undefined) return null;
    const white = pos.turn === 'white';
    const fromTables = rootFromTables(info);
    if (fromTables) this.tableRoot = true;
    const score = scoreText(info, white, this.tableRoot);
    // A result of the tables is certain, and said in words: no chances beside it.
    const chances = info.wdl && !tablesDecide(info.score, this.tableRoot);
    // A bound only says on which side of it the score lies, and its line stops where the search
    // failed high or low: the last exact line stands, and the bound shows in the headline only.
    const exact = !info.bound;
    const kept = this.kept[info.multipv - 1];
    const replaces = exact || !kept || kept.bound;
    if (replaces) {
      const moves = sanMoves(pos, info.pv);
      const line = moves.map(({ prefix, san }) => prefix + san).join(' ');
      const wdl = chances ? wdlText(info.wdl, white) : '';
      this.kept[info.multipv - 1] = { text: `${score}${wdl ? ` ${wdl}` : ''}  ${line}`, bound: !exact, score, wdl, moves };
    }
    if (info.multipv !== 1) return { lines: this.lines, rows: this.rows, arrows: this.arrows, headline: null };
    const nps = info.nps ?? (info.time > 0 ? Math.round((info.nodes * 1000) / info.time) : undefined);
    const headline = {
      score,
      wdl: chances ? wdlWords(info.wdl, white) : '',
      depth: String(info.depth ?? '–'),
      nps: nps === undefined ? '–' : `${formatCount(nps)} nodes/s`,
      searched: !fromTables,
      tbhits: ` · ${formatCount(info.tbhits ?? 0)} tablebase hits`,
      showTbhits: info.tbhits > 0 && !fromTables,
      replaced: replaces,
    };
    if (replaces) {
      headline.bar = whiteShare(info.score, white).toFixed(1);
      const first = legalFromUci(pos, info.pv[0]);
      headline.arrow = first ? [makeSquare(first.from), makeSquare(first.to)] : null;
    }
    return { lines: this.lines, rows: this.rows, arrows: this.arrows, headline };
  }

  // The line shown when an analysis ends by itself with no line given (a single move, a table
  // result at the root): "best: 1. Kf2", or null when BEST is no move of POS.
  bestOnly(pos, best) {
    if (this.kept.length) return null;
    const line = sanLine(pos, [best ?? '']);
    return line ? `best: ${line}` : null;
  }
}
