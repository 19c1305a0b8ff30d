// Fits the win/draw/loss model of Vexa's scores to its own games.
//
//   node tools/wdlfit.mjs summarise --out FILE PGN...   the games' positions, counted into bins
//   node tools/wdlfit.mjs fit FILE                      fits the model to a summary and prints it
//
// Needs the page's packages (`npm ci --prefix web`): chessops reads the PGN.
//
// A position counts when the engine that moved from it left a centipawn score in the move's
// comment ("{+0.79/7 0.013s}", as the match tool writes it): the score from the side to move's
// view, the material on the board (pawn 1, knight and bishop 3, rook 5, queen 9, both sides) and
// the game's result from the side to move's view. Mate scores say nothing about the scale and are
// left out.
//
// The model, per material m (clamped to 17..78, as x = m / 58):
//   win(s)  = 1 / (1 + exp((a(x) - s) / b(x)))
//   loss(s) = 1 / (1 + exp((a(x) + s) / b(x)))
//   draw    = 1 - win - loss
// with a and b cubics in x. The fit minimises the three-outcome log-loss over the summary's
// bins. It is compared with the same model without material (a and b constants) and with the
// plain logistic of the expected score, 1 / (1 + 10^(-s / K)), by their log-loss on the held-out
// tenth of the games (every tenth game), so a better figure is not the fit learning its data.
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { dirname, join } from 'node:path';

const chessops = join(dirname(fileURLToPath(import.meta.url)), '..', 'web', 'node_modules', 'chessops', 'dist', 'esm');
const { parsePgn, startingPosition } = await import(pathToFileURL(join(chessops, 'pgn.js')));
const { parseSan } = await import(pathToFileURL(join(chessops, 'san.js')));

const SCORE_CLAMP = 2000;
const MATERIAL_MIN = 17;
const MATERIAL_MAX = 78;
const MATERIAL_NORM = 58;
// The summary's bins: fine beside the model's scale (its b is above 100 centipawns), and few
// enough that the summary stays small.
const SCORE_STEP = 25;
const MATERIAL_STEP = 3;

function material(board) {
  return board.pawn.size() + 3 * (board.knight.size() + board.bishop.size()) + 5 * board.rook.size() +
    9 * board.queen.size();
}

const SCORE_COMMENT = /^\s*([+-]?)(\d+\.\d+)\//;

// Lines "held score material W D L": held is 1 for the held-out games; the counts are from the
// side to move's view.
function summarise(out, files) {
  const bins = new Map();
  let games = 0, positions = 0, skipped = 0;
  for (const file of files) {
    for (const game of parsePgn(readFileSync(file, 'utf8'))) {
      const result = game.headers.get('Result');
      const white = result === '1-0' ? 1 : result === '0-1' ? -1 : result === '1/2-1/2' ? 0 : null;
      if (white === null) { skipped++; continue; }
      const start = startingPosition(game.headers);
      if (start.isErr) { skipped++; continue; }
      const pos = start.value;
      const held = games % 10 === 9 ? 1 : 0;
      games++;
      for (const node of game.moves.mainline()) {
        const m = pos.board ? parseSan(pos, node.san) : undefined;
        if (!m) break;
        const match = SCORE_COMMENT.exec((node.comments || []).join(' '));
        if (match) {
          const cp = Math.round(parseFloat(match[2]) * 100) * (match[1] === '-' ? -1 : 1);
          const s = SCORE_STEP * Math.round(Math.max(-SCORE_CLAMP, Math.min(SCORE_CLAMP, cp)) / SCORE_STEP);
          const clamped = Math.max(MATERIAL_MIN, Math.min(MATERIAL_MAX, material(pos.board)));
          const mat = MATERIAL_MIN + MATERIAL_STEP * Math.round((clamped - MATERIAL_MIN) / MATERIAL_STEP);
          const own = pos.turn === 'white' ? white : -white;
          const key = `${held} ${s} ${mat}`;
          const c = bins.get(key) || [0, 0, 0];
          c[own === 1 ? 0 : own === 0 ? 1 : 2]++;
          bins.set(key, c);
          positions++;
        }
        pos.play(m);
      }
    }
  }
  const lines = [`# ${games} games, ${positions} positions, ${skipped} games left out; held score material W D L`];
  for (const [key, c] of [...bins.entries()].sort()) lines.push(`${key} ${c.join(' ')}`);
  writeFileSync(out, lines.join('\n') + '\n');
  console.log(lines[0].slice(2));
}

function readSummary(file) {
  const train = [], held = [];
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [h, s, m, w, d, l] = line.split(' ').map(Number);
    (h ? held : train).push({ s, x: m / MATERIAL_NORM, w, d, l });
  }
  return { train, held };
}

const sigmoid = (z) => 1 / (1 + Math.exp(-z));
const cubic = (c, x) => c[0] + x * (c[1] + x * (c[2] + x * c[3]));
const EPS = 1e-12;

// p = [a0..a3, b0..b3]; without material only a0 and b0 move.
function wdl(p, s, x) {
  const a = cubic(p.slice(0, 4), x), b = Math.max(cubic(p.slice(4, 8), x), 1);
  const win = sigmoid((s - a) / b), loss = sigmoid((-s - a) / b);
  return [win, Math.max(1 - win - loss, EPS), loss];
}

function logLoss(p, bins) {
  let sum = 0, n = 0;
  for (const { s, x, w, d, l } of bins) {
    const [pw, pd, pl] = wdl(p, s, x);
    sum -= w * Math.log(Math.max(pw, EPS)) + d * Math.log(pd) + l * Math.log(Math.max(pl, EPS));
    n += w + d + l;
  }
  return sum / n;
}

// Expected-score cross-entropy, the one figure all three models share.
function scoreLoss(expected, bins) {
  let sum = 0, n = 0;
  for (const bin of bins) {
    const e = Math.min(Math.max(expected(bin), EPS), 1 - EPS);
    sum -= (bin.w + bin.d / 2) * Math.log(e) + (bin.l + bin.d / 2) * Math.log(1 - e);
    n += bin.w + bin.d + bin.l;
  }
  return sum / n;
}

// Nelder-Mead: the model has few parameters and a smooth loss; no package needed.
function minimise(f, start, steps = 4000) {
  const n = start.length;
  let simplex = [start.slice()];
  for (let i = 0; i < n; i++) {
    const v = start.slice();
    v[i] += v[i] !== 0 ? 0.1 * Math.abs(v[i]) : 10;
    simplex.push(v);
  }
  let values = simplex.map(f);
  for (let k = 0; k < steps; k++) {
    const order = values.map((v, i) => i).sort((i, j) => values[i] - values[j]);
    simplex = order.map((i) => simplex[i]);
    values = order.map((i) => values[i]);
    if (Math.abs(values[n] - values[0]) < 1e-10) break;
    const centre = Array(n).fill(0);
    for (let i = 0; i < n; i++) for (let j = 0; j < n; j++) centre[j] += simplex[i][j] / n;
    const along = (t) => centre.map((c, j) => c + t * (simplex[n][j] - c));
    const reflected = along(-1), fr = f(reflected);
    if (fr < values[0]) {
      const expanded = along(-2), fe = f(expanded);
      [simplex[n], values[n]] = fe < fr ? [expanded, fe] : [reflected, fr];
    } else if (fr < values[n - 1]) {
      [simplex[n], values[n]] = [reflected, fr];
    } else {
      const contracted = along(fr < values[n] ? -0.5 : 0.5), fc = f(contracted);
      if (fc < Math.min(fr, values[n])) {
        [simplex[n], values[n]] = [contracted, fc];
      } else {
        for (let i = 1; i <= n; i++) {
          simplex[i] = simplex[i].map((v, j) => simplex[0][j] + 0.5 * (v - simplex[0][j]));
          values[i] = f(simplex[i]);
        }
      }
    }
  }
  const best = values.indexOf(Math.min(...values));
  return simplex[best];
}

function fit(file) {
  const { train, held } = readSummary(file);
  const count = (bins) => bins.reduce((n, b) => n + b.w + b.d + b.l, 0);
  // Without material first; its constants start the full fit.
  const flat = minimise((q) => logLoss([q[0], 0, 0, 0, q[1], 0, 0, 0], train), [150, 80]);
  const flatP = [flat[0], 0, 0, 0, flat[1], 0, 0, 0];
  let full = flatP;
  for (let round = 0; round < 4; round++) full = minimise((p) => logLoss(p, train), full);
  const k = minimise((q) => scoreLoss((b) => 1 / (1 + 10 ** (-b.s / q[0])), train), [400])[0];
  const expected = (p) => (b) => { const [w, d] = wdl(p, b.s, b.x); return w + d / 2; };
  console.log(`positions: ${count(train)} fitted, ${count(held)} held out`);
  console.log(`a(x) = ${full.slice(0, 4).map((v) => v.toFixed(3)).join(', ')}`);
  console.log(`b(x) = ${full.slice(4, 8).map((v) => v.toFixed(3)).join(', ')}`);
  console.log(`without material: a = ${flat[0].toFixed(3)}, b = ${flat[1].toFixed(3)}; plain logistic K = ${k.toFixed(1)}`);
  console.log('held-out log-loss            three outcomes   expected score');
  console.log(`  with material               ${logLoss(full, held).toFixed(5)}          ${scoreLoss(expected(full), held).toFixed(5)}`);
  console.log(`  without material            ${logLoss(flatP, held).toFixed(5)}          ${scoreLoss(expected(flatP), held).toFixed(5)}`);
  console.log(`  plain logistic              -                ${scoreLoss((b) => 1 / (1 + 10 ** (-b.s / k)), held).toFixed(5)}`);
}

const [mode, ...rest] = process.argv.slice(2);
if (mode === 'summarise' && rest[0] === '--out' && rest.length > 2) summarise(rest[1], rest.slice(2));
else if (mode === 'fit' && rest.length === 1) fit(rest[0]);
else {
  console.log('usage: node tools/wdlfit.mjs summarise --out FILE PGN...\n       node tools/wdlfit.mjs fit FILE');
  process.exit(mode === '--help' ? 0 : 2);
}
