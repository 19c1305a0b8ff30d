// What the page draws: the board, the status and notices, the clocks, the move list, the result
// and the analysis. Everything here writes to the document; what to write comes from the logic
// modules.
import { Chessground } from '@lichess-org/chessground';
import { chessgroundDests, chessgroundMove } from 'chessops/compat';
import { INITIAL_FEN } from 'chessops/fen';
import { opposite } from 'chessops/util';
import { analyseLabel } from './analysis.js';
import { clockText } from './clocks.js';
import { capital, fenOf, resultText } from './game.js';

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

export function createBoard(onMove) {
  const board = Chessground($('board'), {
    fen: INITIAL_FEN,
    movable: { free: false, showDests: true, events: { after: onMove } },
    premovable: { enabled: false },
    highlight: { lastMove: true, check: true },
    animation: { enabled: true, duration: 150 },
    draggable: { enabled: true, showGhost: true },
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

// The board at POS after LAST (a move or undefined); COLOR's pieces may move, or none.
export function drawBoard(board, pos, last, color) {
  board.set({
    fen: fenOf(pos),
    turnColor: pos.turn,
    check: pos.isCheck() ? pos.turn : false,
    lastMove: last && 'from' in last ? chessgroundMove(last) : undefined,
    movable: { color: color ?? undefined, dests: color ? chessgroundDests(pos) : new Map() },
  });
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

export function drawMoves(rows) {
  $('moves').replaceChildren(...rows.map(({ number, text }) => {
    const item = document.createElement('li');
    item.value = number;
    item.textContent = text;
    return item;
  }));
}

export function drawResult(result) {
  $('result').textContent = resultText(result);
}

export function drawAnalyseButton(analysing) {
  $('analyse').textContent = analyseLabel(analysing);
}

// One entry of the analysis view's lines each; the whole line is in the title too.
export function drawLines(lines) {
  $('lines').replaceChildren(...lines.map((text) => {
    const item = document.createElement('li');
    item.textContent = text;
    item.title = text;
    return item;
  }));
}

// The one line of an analysis that ended by itself without lines: "best: 1. Kf2".
export function drawBestOnly(text) {
  $('lines').replaceChildren(Object.assign(document.createElement('li'), { textContent: text }));
}

// An update of the analysis view (AnalysisView.update()'s).
export function drawAnalysis(board, { lines, headline }) {
  if (headline) {
    $('score').textContent = headline.score;
    $('depth').textContent = headline.depth;
    $('nps').textContent = headline.nps;
    $('search-figures').hidden = !headline.searched;
    $('tbhits').hidden = !headline.showTbhits;
    $('tbhits').textContent = headline.tbhits;
    if (headline.replaced) {
      $('evalfill').style.width = `${headline.bar}%`;
      const [orig, dest] = headline.arrow ?? [];
      board.setAutoShapes(headline.arrow ? [{ orig, dest, brush: 'paleBlue' }] : []);
    }
  }
  drawLines(lines);
}

export function clearAnalysis(board) {
  $('lines').replaceChildren();
  $('score').textContent = '–';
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
