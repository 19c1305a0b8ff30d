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

// A move of the list: a click on it goes there (main.js reads its path).
function moveElement(move) {
  const e = element('span', move.current ? 'move current' : 'move', move.san);
  e.dataset.path = move.path;
  if (move.current) e.setAttribute('aria-current', 'true');
  return e;
}

// The move list (tree.js's moveList()): the main line's rows as the list's entries, numbered by
// the list; a comment or side lines after a move as an entry of their own, each side line a
// block indented by its depth.
export function drawMoves(rows) {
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
    item.append(`${row.score}  `);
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
