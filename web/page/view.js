// What the page draws: the board, the status and notices, the clocks, the move list, the result
// and the analysis. Everything here writes to the document; what to write comes from the logic
// modules.
import { Chessground } from '@lichess-org/chessground';
import { chessgroundMove } from 'chessops/compat';
import { INITIAL_FEN } from 'chessops/fen';
import { opposite } from 'chessops/util';
import { BRUSHES, analyseLabel } from './analysis.js';
import { clockText } from './clocks.js';
import { boardDests, capital, fenOf, resultText } from './game.js';
import { FULL, FULL_LABEL, calibrationNote, levelLabel } from './levels.js';

export const $ = (id) => document.getElementById(id);

export function setStatus(text) {
  $('status').textContent = text;
}

export function showNotice(text, restart) {
  $('notice').hidden = false;
  $('notice-text').textContent = text;
  $('restart').hidden = !restart;
}

export function hideNotice() {
  $('notice').hidden = true;
}

// ONMOVE(orig, dest) hears each move made on the board, ONCHANGE() each change of its pieces.
export function createBoard(onMove, onChange) {
  const board = Chessground($('board'), {
    fen: INITIAL_FEN,
    events: { change: onChange },
    movable: { free: false, showDests: true, events: { after: onMove } },
    premovable: { enabled: false },
    highlight: { lastMove: true, check: true },
    animation: { enabled: true, duration: 150 },
    draggable: { enabled: true, showGhost: true },
    drawable: { brushes: BRUSHES },
  });
  watchBoardPlace(board);
  return board;
}

// The board measures where it is when drawn, scrolled or resized, and maps every pointer by that.
// Whatever above it changes size (clocks shown, a notice, a header that wraps) moves it without
// any of those, so then it measures again.
function watchBoardPlace(board) {
  const moved = new ResizeObserver(() => board.state.dom.bounds.clear());
  moved.observe($('board'));
  for (let el = $('board'); el && el !== document.body; el = el.parentElement) {
    for (let above = el.previousElementSibling; above; above = above.previousElementSibling) moved.observe(above);
  }
}

// The board at POS after LAST (a move or undefined); COLOR's pieces may move, or none; CHESS960
// has its own castling moves.
export function drawBoard(board, pos, last, color, chess960) {
  board.set({
    fen: fenOf(pos),
    turnColor: pos.turn,
    check: pos.isCheck() ? pos.turn : false,
    lastMove: last && 'from' in last ? chessgroundMove(last) : undefined,
    movable: { color: color ?? undefined, dests: color ? boardDests(pos, chess960) : new Map() },
  });
}

// The board as the editor's (ON, with the pieces of BOARDFEN), where any piece goes anywhere and
// a piece dragged off is taken away, or as the game's again.
export function editBoard(board, on, boardFen) {
  board.set({
    ...(on ? { fen: boardFen, lastMove: undefined, check: false } : {}),
    movable: { free: on, color: on ? 'both' : undefined, dests: new Map(), showDests: !on },
    draggable: { deleteOnDropOff: on },
    highlight: { lastMove: !on }, // a piece put somewhere is not a move
  });
  board.setAutoShapes([]);
}

// The editor's fields: STATE's side, rights and en-passant square; the rights POSSIBLE on the
// board can be given, and EPS are the en-passant squares there can be.
export function drawEditor(state, possible, eps) {
  $('edit-turn').value = state.turn;
  for (const box of document.querySelectorAll('#edit-castling input')) {
    box.disabled = !possible.has(box.dataset.right);
    box.checked = state.castling.has(box.dataset.right);
  }
  $('edit-ep').replaceChildren(...['', ...eps].map((square) =>
    Object.assign(document.createElement('option'), { value: square, textContent: square || 'none' })));
  $('edit-ep').value = state.ep;
}

export function drawTool(tool) {
  for (const button of document.querySelectorAll('#palette .tool')) {
    button.setAttribute('aria-pressed', String(button.dataset.tool === tool));
  }
}

// The clocks, if SHOWN, with BOTTOM's under the board.
export function drawClocks(clock, shown, bottom) {
  $('clock-top').hidden = $('clock-bottom').hidden = !clock || !shown;
  if (!clock) return;
  for (const [id, color] of [['clock-bottom', bottom], ['clock-top', opposite(bottom)]]) {
    $(id).textContent = `${capital(color)} ${clockText(clock[color])}`;
    $(id).classList.toggle('running', clock.side === color);
  }
}

const element = (tag, className, text) => {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
};

// A move of the list: a click on it goes there (main.js reads its path). A move the review
// marked (review.js's mark) carries its glyph and, in parentheses, the move Vexa preferred.
function markedMove(move, mark) {
  const e = element('span', move.current ? 'move current' : 'move', move.san);
  e.dataset.path = move.path;
  if (move.current) e.setAttribute('aria-current', 'true');
  if (mark) {
    e.classList.add(mark.kind);
    e.append(element('span', 'glyph', mark.glyph));
    if (mark.better) e.append(' ', element('span', 'better', `(${mark.better})`));
    e.title = `${mark.name}${mark.better ? `: Vexa preferred ${mark.better}` : ''}`;
  }
  return e;
}

// The move list (tree.js's moveList()): the main line's rows as the list's entries, numbered by
// the list; a comment or side lines after a move as an entry of their own, each side line a
// block indented by its depth. MARKS: the review's marks by their moves' paths.
export function drawMoves(rows, marks = new Map()) {
  const moveElement = (move) => markedMove(move, marks.get(move.path));
  $('moves').classList.toggle('reviewed', marks.size > 0);
  $('moves').replaceChildren(...rows.map((row) => {
    const item = document.createElement('li');
    if (row.type === 'row') {
      item.className = 'row';
      item.value = row.number;
      item.append(row.white ? moveElement(row.white) : element('span', 'empty', '…'));
      if (row.black) item.append(' ', moveElement(row.black));
      return item;
    }
    item.className = 'interrupt';
    for (const comment of row.comments) item.append(element('p', 'comment', comment));
    for (const block of row.blocks) {
      const line = element('div', 'line');
      line.style.setProperty('--depth', String(block.depth));
      for (const [i, part] of block.items.entries()) {
        if (i > 0 && !block.items[i - 1].paren?.startsWith('(') && !part.paren?.startsWith(')')) line.append(' ');
        if (part.paren) line.append(element('span', 'paren', part.paren));
        else if (part.comment) line.append(element('span', 'comment', part.comment));
        else {
          if (part.number) line.append(element('span', 'number', part.number), ' ');
          line.append(moveElement(part.move));
        }
      }
      item.append(line);
    }
    return item;
  }));
  // The move shown stays in sight within the list, without scrolling the page.
  const list = $('moves');
  const current = list.querySelector('.current');
  if (current) {
    const top = current.offsetTop; // the list is the moves' offset parent
    if (top < list.scrollTop) list.scrollTop = top;
    else if (top + current.offsetHeight > list.scrollTop + list.clientHeight) list.scrollTop = top + current.offsetHeight - list.clientHeight;
  } else {
    list.scrollTop = 0;
  }
}

// Which of the buttons that move through the game and change it can be used; MODE decides which
// are there.
export function drawTreeButtons(can, mode) {
  $('nav-start').disabled = $('nav-back').disabled = !can.back;
  $('nav-forward').disabled = $('nav-end').disabled = !can.forward;
  $('line-actions').hidden = mode !== 'analyse';
  $('promote-line').disabled = !can.promote;
  $('delete-line').disabled = !can.remove;
  $('takeback').disabled = !can.takeBack;
}

// The strength picker: full strength and the levels OFFERED, CHOSEN (a rating or null) picked.
export function drawStrengths(offered, chosen) {
  const select = $('strength');
  select.replaceChildren(new Option(FULL_LABEL, FULL), ...offered.map((elo) => new Option(levelLabel(elo), String(elo))));
  select.value = chosen === null ? FULL : String(chosen);
  select.disabled = !offered.length;
}

// Under the picker, for a level, how its rating was measured.
export function drawStrengthNote(level) {
  $('strength-note').textContent = calibrationNote();
  $('strength-note').hidden = level === null;
}

// The list of a PGN's games to pick one from, shown for two games or more.
export function drawPgnGames(labels) {
  const select = $('pgn-games');
  select.replaceChildren(...labels.map((label, i) => Object.assign(document.createElement('option'), { value: String(i), textContent: label })));
  $('pgn-games-label').hidden = labels.length < 2;
}

export function drawResult(result) {
  $('result').textContent = resultText(result);
}

export function drawAnalyseButton(analysing) {
  $('analyse').textContent = analyseLabel(analysing);
}

// One entry of the analysis view's lines each (AnalysisView's rows, with their texts in TEXTS
// for the titles): the score, then the moves, each a button-like span that main.js hears.
export function drawLines(rows, texts) {
  $('lines').replaceChildren(...rows.map((row, line) => {
    const item = document.createElement('li');
    item.append(row.score);
    if (row.wdl) item.append(' ', element('span', 'wdl', row.wdl));
    item.append('  ');
    for (const [ply, { prefix, san }] of row.moves.entries()) {
      if (ply > 0) item.append(' ');
      if (prefix) item.append(prefix);
      const move = element('span', 'pv-move', san);
      move.dataset.line = String(line);
      move.dataset.ply = String(ply);
      item.append(move);
    }
    item.title = texts[line];
    return item;
  }));
}

// The one line of an analysis that ended by itself without lines: "best: 1. Kf2".
export function drawBestOnly(text) {
  $('lines').replaceChildren(Object.assign(document.createElement('li'), { textContent: text }));
}

// An update of the analysis view (AnalysisView.update()'s).
export function drawAnalysis(board, { lines, rows, arrows, headline }) {
  if (headline) {
    $('score').textContent = headline.score;
    $('wdl').textContent = headline.wdl || '–';
    $('depth').textContent = headline.depth;
    $('nps').textContent = headline.nps;
    $('search-figures').hidden = !headline.searched;
    $('tbhits').hidden = !headline.showTbhits;
    $('tbhits').textContent = headline.tbhits;
    if (headline.replaced) $('evalfill').style.width = `${headline.bar}%`;
  }
  // The best line's arrow on top.
  board.setAutoShapes([...arrows].reverse());
  drawLines(rows, lines);
}

export function clearAnalysis(board) {
  $('lines').replaceChildren();
  $('score').textContent = '–';
  $('wdl').textContent = '–';
  $('depth').textContent = '–';
  $('nps').textContent = '–';
  $('search-figures').hidden = false;
  $('tbhits').hidden = true;
  board?.setAutoShapes([]);
}

// The lines of the analysis view keep room for COUNT lines.
export function reserveLines(count) {
  $('lines').style.setProperty('--pv-lines', String(count));
}

// ---- The game review. ----

const SVG = 'http://www.w3.org/2000/svg';
const svgElement = (tag, attributes) => {
  const e = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, String(value));
  return e;
};

// The graph's last drawing, drawn again at the graph's new size, and its points' places for a click.
let graphShown = null;
let graphPoints = [];
let graphWatched = false;

function limitText(limit) {
  return limit.kind === 'depth' ? `depth ${limit.amount}` : `${limit.amount} s a move`;
}

// The review's view (page.js's drawReview): its progress, the graph of White's expected score
// over the game, one point a position reviewed, the marks' counts and the game's opening.
export function drawReview(shown) {
  $('review-progress').max = shown.total;
  $('review-progress').value = shown.done;
  const counted = `${shown.done} of ${shown.total} positions`;
  $('review-state').textContent = shown.running ? `Reviewing at ${limitText(shown.limit)}: ${counted}`
    : shown.done === shown.total ? `Reviewed at ${limitText(shown.limit)}: all ${shown.total} positions`
      : `Stopped at ${limitText(shown.limit)}: ${counted}`;
  $('review-opening').textContent = shown.opening;
  $('review-white').textContent = shown.white;
  $('review-black').textContent = shown.black;
  graphShown = shown;
  drawGraph();
  if (!graphWatched) {
    graphWatched = true;
    new ResizeObserver(() => graphShown && drawGraph()).observe($('review-graph'));
  }
}

function drawGraph() {
  const { curve, marks, total, current } = graphShown;
  const svg = $('review-graph');
  const width = svg.clientWidth || 300;
  const height = svg.clientHeight || 100;
  const pad = 4;
  const x = (ply) => pad + (total > 1 ? ply / (total - 1) : 0.5) * (width - 2 * pad);
  const y = (white) => pad + (1 - white) * (height - 2 * pad);
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  const parts = [svgElement('rect', { class: 'black-share', x: 0, y: 0, width, height })];
  if (curve.length) {
    // The first and last points' heights run on to the edges.
    const line = curve.map((p) => `${x(p.ply).toFixed(1)},${y(p.white).toFixed(1)}`).join(' L');
    const ends = [curve[0], curve[curve.length - 1]].map((p) => y(p.white).toFixed(1));
    const right = curve.length === total ? width : x(curve[curve.length - 1].ply).toFixed(1);
    parts.push(svgElement('path', { class: 'white-share', d: `M0,${height} L0,${ends[0]} L${line} L${right},${ends[1]} L${right},${height} Z` }));
  }
  parts.push(svgElement('line', { class: 'middle', x1: 0, x2: width, y1: y(0.5), y2: y(0.5) }));
  if (current >= 0) parts.push(svgElement('line', { class: 'current', x1: x(current), x2: x(current), y1: 0, y2: height }));
  graphPoints = curve.map((p) => ({ ply: p.ply, x: x(p.ply) }));
  for (const p of curve) {
    // The point after a move carries the move's mark.
    const mark = p.ply > 0 ? marks[p.ply - 1] : null;
    const point = svgElement('circle', { class: `point${mark ? ` ${mark.kind}` : ''}`, cx: x(p.ply), cy: y(p.white), r: mark ? 4 : 2.5 });
    point.dataset.ply = String(p.ply);
    parts.push(point);
  }
  svg.replaceChildren(...parts);
}

// The ply of the graph's point nearest to CLIENTX, a click's place on the screen, or null.
export function graphPly(clientX) {
  if (!graphPoints.length) return null;
  const at = clientX - $('review-graph').getBoundingClientRect().left;
  let best = graphPoints[0];
  for (const p of graphPoints) if (Math.abs(p.x - at) < Math.abs(best.x - at)) best = p;
  return best.ply;
}
