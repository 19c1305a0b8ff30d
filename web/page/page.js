// The page's flow: the modes, the games, the moves made on the board or typed, the engine's
// searches, the clocks and the settings, each step through the logic modules; what it shows is
// drawn by view.js. main.js hands it the page's events.
import { Chess } from 'chessops/chess';
import { createEngine, hasThreads, maxThreads } from '../vexa-engine.mjs';
import { AnalysisView } from './analysis.js';
import { Clock, goLine } from './clocks.js';
import { EngineSession } from './engine-session.js';
import { Game, boardMove, fenOf, legalFromUci, lostOnTime, resigns, typedMove } from './game.js';
import { fenFieldError, pgnDate, pgnEvent, players, readFen, readLink, readPgn, writePgn } from './pgn-fen.js';
import {
  ONE_THREAD, clampHash, clampMultiPv, clampThreads, engineSummary, hashMax, readTimeControl, threadsNote, userColor,
} from './settings.js';
import * as view from './view.js';

const { $, setStatus } = view;

const SYZYGY_DIR = '/syzygy';

const STATUS = {
  starting: 'Starting the engine…',
  noEngine: 'No engine.',
  yourMove: 'Your move.',
  thinking: 'Vexa is thinking…',
  over: 'Game over.',
  analysis: 'Analysis: move pieces for either side.',
};

const game = new Game();
const analysis = new AnalysisView();

const ui = {
  mode: 'play',
  userColor: 'white',
  timeControl: { kind: 'move', ms: 1000 },
  analysing: false,
  pendingPromotion: null,
  clock: null, // a Clock in a clock game
};

let board;
let clockTimer = null;
let syzygyFiles = [];
let multiPvAvailable = false;
let engineName = 'Vexa';

const session = new EngineSession({
  createEngine,
  on: {
    bestmove(kind, move) {
      if (kind === 'move') enginePlays(move);
      // An analysis ends by itself only where there is nothing to search: a tablebase position
      // at the root, or a single move.
      else if (ui.analysing) analysisEnded(move);
    },
    info: showInfo,
    message(kind, line) {
      if (kind === 'tablebases') $('syzygy-status').textContent = line;
      else setStatus(`Engine: ${line}`);
    },
    fault: engineFault,
  },
});

// ---- The engine. ----

async function startEngine() {
  const threads = clampThreads(Number($('threads').value));
  setStatus(STATUS.starting);
  if (!(await session.start(threads, configureEngine))) return;
  view.hideNotice();
  if (!hasThreads()) view.showNotice(ONE_THREAD, false);
  setStatus(engineSummary(engineName, threads));
  resumeAfterStart();
}

// A new engine gets the settings of the page.
async function configureEngine(engine) {
  multiPvAvailable = engine.options.has('MultiPV');
  $('multipv-label').hidden = !multiPvAvailable;
  reservePvLines();
  engineName = (engine.uciReply.find((l) => l.startsWith('id name ')) ?? 'id name Vexa').slice(8);
  const max = hashMax(engine.uciReply);
  if (max !== null) $('hash').max = String(max);
  session.setOption('Hash', clampHash(Number($('hash').value), $('hash').max));
  if (multiPvAvailable) session.setOption('MultiPV', clampMultiPv(Number($('multipv').value)));
  if (syzygyFiles.length) await loadSyzygy();
}

function engineFault(text) {
  setAnalysing(false);
  stopClock();
  setStatus(STATUS.noEngine);
  view.showNotice(text, true);
  updateBoard();
}

// After a (re)start: the engine takes up what it was doing.
function resumeAfterStart() {
  if (ui.mode === 'play') {
    if (!game.result && game.current.turn !== ui.userColor) askForMove();
    else if (ui.clock && !game.result) startClock();
  } else if (ui.analysing) {
    startAnalysis();
  }
  updateBoard();
}

// ---- Analysis. ----

function setAnalysing(on) {
  ui.analysing = on;
  view.drawAnalyseButton(on);
}

function showInfo(line) {
  const shown = analysis.update(line, game.current);
  if (shown) view.drawAnalysis(board, shown);
}

function clearAnalysis() {
  analysis.reset();
  view.clearAnalysis(board);
}

function startAnalysis() {
  if (session.state !== 'ready') return;
  session.stop();
  clearAnalysis();
  if (game.result && game.current.isEnd()) {
    setAnalysing(false);
    return;
  }
  setAnalysing(true);
  session.search('analysis', [game.positionCommand(), 'go infinite']);
}

function analysisEnded(best) {
  setAnalysing(false);
  const line = analysis.bestOnly(game.current, best);
  if (line) view.drawBestOnly(line);
}

function stopAnalysis() {
  setAnalysing(false);
  session.stop();
}

// ---- Playing against the engine. ----

function askForMove() {
  if (session.state !== 'ready' || game.result) return;
  session.stop();
  const tc = ui.timeControl;
  if (tc.kind === 'move') {
    session.search('move', [game.positionCommand(), `go movetime ${tc.ms}`], session.moveDeadline(tc.ms));
  } else {
    const c = ui.clock;
    session.search('move', [game.positionCommand(), goLine(c)], session.moveDeadline(c[game.current.turn]));
    startClock();
  }
  setStatus(STATUS.thinking);
  updateBoard();
}

function enginePlays(text) {
  if (ui.mode !== 'play' || game.result || game.current.turn === ui.userColor) return;
  const move = legalFromUci(game.current, text ?? '');
  if (!move) {
    setStatus(`Engine: bestmove ${text}`);
    return;
  }
  setStatus(STATUS.yourMove);
  playMove(move);
}

// ---- Clocks. ----

function startClock() {
  if (!ui.clock) return;
  if (ui.clock.start(game.current.turn)) {
    clearInterval(clockTimer);
    clockTimer = setInterval(tickClock, 100);
  }
  drawClocks();
}

function stopClock() {
  if (!ui.clock || ui.clock.side === null) return;
  tickClock();
  ui.clock.halt();
  clearInterval(clockTimer);
  drawClocks();
}

function tickClock() {
  if (!ui.clock || ui.clock.side === null) return;
  const flag = ui.clock.tick();
  if (flag && !game.result) finish(lostOnTime(flag));
  drawClocks();
}

function drawClocks() {
  view.drawClocks(ui.clock, ui.mode === 'play', board ? board.state.orientation : 'white');
}

// ---- Moves. ----

function playMove(move) {
  if (ui.clock && ui.mode === 'play' && !game.result) {
    const flag = ui.clock.moved(game.current.turn);
    if (flag) {
      finish(lostOnTime(flag)); // the flag fell first
      return;
    }
  }
  const outcome = game.play(move);
  if (outcome) finish(outcome);
  afterChange();
  if (ui.mode === 'play' && !game.result) {
    if (game.current.turn !== ui.userColor) askForMove();
    else startClock();
  }
}

function finish(outcome) {
  game.result = outcome;
  if (ui.clock) {
    ui.clock.halt();
    clearInterval(clockTimer);
    drawClocks();
  }
  session.stop('move');
  setStatus(STATUS.over);
  updateBoard();
  view.drawResult(game.result);
}

function afterChange() {
  $('move-error').textContent = '';
  view.drawMoves(game.moveRows());
  view.drawResult(game.result);
  updateBoard();
  $('fen-input').value = game.fen;
  if (ui.mode === 'analyse') {
    history.replaceState(null, '', `#fen=${encodeURIComponent(game.fen)}`);
    if (ui.analysing) startAnalysis();
    else clearAnalysis();
  }
}

// Which side may move pieces on the board now.
function movableColor() {
  if (game.result && !game.result.recorded) return undefined;
  const turn = game.current.turn;
  if (ui.mode === 'analyse') return turn;
  if (session.state !== 'ready') return undefined;
  return turn === ui.userColor && !session.thinking ? turn : undefined;
}

function updateBoard() {
  view.drawBoard(board, game.current, game.lastMove, movableColor());
  $('resign').disabled = ui.mode !== 'play' || !!game.result;
}

function onBoardMove(orig, dest) {
  const made = boardMove(game.current, orig, dest);
  if (made.promotion) askPromotion(made.promotion);
  else if (made.move) playMove(made.move);
  else updateBoard();
}

function askPromotion(squares) {
  ui.pendingPromotion = squares;
  $('promotion').hidden = false;
  $('promotion').querySelector('button').focus();
}

function choosePromotion(role) {
  const pending = ui.pendingPromotion;
  ui.pendingPromotion = null;
  $('promotion').hidden = true;
  if (!pending || role === 'cancel') {
    updateBoard();
    return;
  }
  const move = { from: pending.from, to: pending.to, promotion: role };
  if (game.current.isLegal(move)) playMove(move);
  else updateBoard();
}

// ---- Position and game in and out. ----

// The FEN's and the PGN's messages are about what was to replace the game: once another game
// is set up they are about nothing on the page.
function clearLoadErrors() {
  $('fen-error').textContent = '';
  $('pgn-error').textContent = '';
}

function loadPosition(pos) {
  stopClock();
  session.stop();
  clearLoadErrors();
  game.setStart(pos);
  clearAnalysis();
  session.send('ucinewgame');
  if (ui.mode === 'analyse' && session.state !== 'fault') setStatus(STATUS.analysis);
  afterChange();
}

function loadFenText(text) {
  const read = readFen(text);
  if (read.error) {
    $('fen-error').textContent = fenFieldError(read.error);
    return;
  }
  loadPosition(read.pos);
  if (ui.mode === 'play') newGame(false);
}

function exportPgn() {
  const text = writePgn(game, {
    Event: pgnEvent(ui.mode),
    Site: location.host || 'local',
    Date: pgnDate(new Date()),
    ...players(ui.mode, ui.userColor),
  });
  $('pgn').value = text;
  const link = $('pgn-download');
  if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
  link.hidden = false;
  $('pgn-error').textContent = '';
}

function importPgn(text) {
  const read = readPgn(text);
  if (read.error) {
    $('pgn-error').textContent = read.error;
    return;
  }
  setMode('analyse');
  loadPosition(read.start);
  game.load(read.start, read.moves, read.recorded);
  afterChange();
}

// ---- Modes and games. ----

function setMode(mode) {
  if (ui.mode === mode) return;
  ui.mode = mode;
  document.querySelector(`input[name=mode][value=${mode}]`).checked = true;
  $('play-controls').hidden = mode !== 'play';
  $('analysis-controls').hidden = mode !== 'analyse';
  $('analysis').hidden = mode !== 'analyse';
  $('move-error').textContent = '';
  session.stop();
  stopClock();
  if (mode === 'play') {
    setAnalysing(false);
    clearAnalysis();
    newGame(true);
  } else {
    ui.clock = null;
    drawClocks();
    if (game.result && !game.current.isEnd()) game.result = null;
    view.drawResult(game.result);
    setStatus(STATUS.analysis);
  }
  updateBoard();
}

function newGame(fromStart) {
  stopClock();
  session.stop();
  clearLoadErrors();
  game.setStart(fromStart ? Chess.default() : game.current);
  ui.userColor = userColor($('color').value);
  ui.timeControl = readTimeControl($('time').value);
  const tc = ui.timeControl;
  ui.clock = tc.kind === 'clock' ? new Clock(tc.base, tc.inc) : null;
  board.set({ orientation: ui.userColor });
  session.send('ucinewgame');
  clearAnalysis();
  afterChange();
  drawClocks();
  if (game.current.turn !== ui.userColor) askForMove();
  else {
    setStatus(STATUS.yourMove);
    startClock();
  }
}

// ---- Settings. ----

const reservePvLines = () => view.reserveLines(multiPvAvailable ? clampMultiPv(Number($('multipv').value)) : 1);

// A changed option is sent between searches: an analysis running goes on under it.
function applyOption(name, value) {
  const wasAnalysing = ui.analysing;
  session.stop();
  session.setOption(name, value);
  if (wasAnalysing) startAnalysis();
}

async function loadSyzygy() {
  $('syzygy-status').textContent = `Loading ${syzygyFiles.length} table files…`;
  await session.putFiles(SYZYGY_DIR, syzygyFiles);
  applyOption('SyzygyPath', SYZYGY_DIR);
}

// ---- Start-up. ----

// The position of a "#fen=" link, or null; a link's bad FEN is said in the FEN's message.
function linkedPosition() {
  const read = readLink(location.hash);
  if (read?.error) $('fen-error').textContent = read.error;
  return read?.pos ?? null;
}

// ---- What the page's controls do (main.js wires them). ----

// Sets the page up: the thread limits, the board, a linked position; then starts the engine.
export function open() {
  $('threads').max = String(maxThreads());
  $('threads-note').textContent = threadsNote(hasThreads(), maxThreads());
  $('threads').disabled = !hasThreads();
  board = view.createBoard(onBoardMove);
  const linked = linkedPosition();
  if (linked) {
    game.setStart(linked);
    ui.mode = 'play';
    setMode('analyse');
  } else {
    ui.timeControl = readTimeControl($('time').value);
  }
  afterChange();
  startEngine();
}

export { choosePromotion, exportPgn, importPgn, loadFenText, newGame, setMode, startEngine };

export function resign() {
  if (ui.mode !== 'play' || game.result) return;
  finish(resigns(ui.userColor));
}

export const toggleAnalysis = () => (ui.analysing ? stopAnalysis() : startAnalysis());

export const promotionPending = () => ui.pendingPromotion !== null;

// A move typed in the Move field: played, or the reason it is not ('' once played).
export function playTyped(text) {
  const color = movableColor();
  const move = color ? typedMove(game.current, text) : undefined;
  if (!color) return 'It is not your move.';
  if (!move) return `"${text.trim()}" is not a legal move here.`;
  playMove(move);
  return '';
}

export const positionLink = (base) => `${base}#fen=${encodeURIComponent(game.fen)}`;

// A setting field changed: its value is put within its limits and sent.
export function setThreads() {
  const n = clampThreads(Number($('threads').value));
  $('threads').value = String(n);
  applyOption('Threads', n);
  if (session.state === 'ready') setStatus(engineSummary(engineName, n));
}

export function setHash() {
  const n = clampHash(Number($('hash').value), $('hash').max);
  $('hash').value = String(n);
  applyOption('Hash', n);
}

export function setMultiPv() {
  const n = clampMultiPv(Number($('multipv').value));
  $('multipv').value = String(n);
  reservePvLines();
  applyOption('MultiPV', n);
}

export async function pickSyzygy(files) {
  syzygyFiles = await Promise.all(files.map(async (f) => ({ name: f.name, data: await f.arrayBuffer() })));
  if (session.state === 'ready') await loadSyzygy();
}

// The link's position changed (another "#fen=" typed or followed): analyse it.
export function linkChanged() {
  const linked = linkedPosition();
  if (linked && fenOf(linked) !== game.fen) {
    setMode('analyse');
    loadPosition(linked);
  }
}

// For tests and for the curious: the page's state, read only.
export const state = {
  fen: () => game.fen,
  moves: () => game.uciMoves(),
  result: () => game.result,
  engineState: () => session.state,
  busy: () => session.busy,
  userColor: () => ui.userColor,
  engineOptions: () => [...(session.engine?.options ?? [])],
};
