// The page's flow: the modes, the games, the moves made on the board or typed, the engine's
// searches, the clocks and the settings, each step through the logic modules; what it shows is
// drawn by view.js. main.js hands it the page's events.
import { Chess } from 'chessops/chess';
import { createEngine, hasThreads, maxThreads } from '../vexa-engine.mjs';
import { AnalysisView } from './analysis.js';
import { Clock, goLine } from './clocks.js';
import { EngineSession } from './engine-session.js';
import { boardMove, fenOf, legalFromUci, lostOnTime, resigns, typedMove } from './game.js';
import {
  fenFieldError, gameLabel, pgnDate, pgnEvent, players, readFen, readLink, readPgnGame, readPgnGames, writePgn,
} from './pgn-fen.js';
import {
  ONE_THREAD, clampHash, clampMultiPv, clampThreads, engineSummary, hashMax, readTimeControl, threadsNote, userColor,
} from './settings.js';
import {
  boardFen, boardOf, castlingPossible, editorFen, editorState, emptyEditor, epSquares, readEditor,
} from './editor.js';
import { needsChess960, position960, randomNumber } from './chess960.js';
import { FULL, STRENGTH_KEY, offeredLevels, readStrength, vexaHeaders } from './levels.js';
import { OPENINGS_FILE, openingOf, openingText } from './openings.js';
import { GameReview, countsText, markCounts, reviewLimit } from './review.js';
import { SOUND_KEY, createTonePlayer, soundFor } from './sound.js';
import { GameTree, moveList, pathText } from './tree.js';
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
  edit: 'Setting up a position.',
};

// The tree of the game and its side lines, and the line up to the move shown as a Game (its
// positions and its result), which `sync` makes again whenever the tree or its cursor changes.
let tree = new GameTree();
let game = tree.game();
const sync = () => {
  game = tree.game();
};
const analysis = new AnalysisView();

const ui = {
  mode: 'play',
  userColor: 'white',
  timeControl: { kind: 'move', ms: 1000 },
  level: null, // Vexa's level in the game against it: a rating, or null for full strength
  levels: [], // the levels the engine offers
  analysing: false,
  pendingPromotion: null,
  clock: null, // a Clock in a clock game
  pgnGames: [], // the games of the PGN last loaded, for the list to pick one from
  editor: null, // while a position is set up: {turn, castling: a set of "KQkq", ep: a square or ''}; the pieces are the board's
  tool: 'pointer', // the editor's tool: 'pointer', 'trash' or a piece ("white king")
};

let board;
let clockTimer = null;
let syzygyFiles = [];
let multiPvAvailable = false;
let engineName = 'Vexa';
const playTones = createTonePlayer();
let openings = null; // the opening names' table, once loaded

// The names are a file of their own, loaded once the page is up; until then none is shown.
async function loadOpenings() {
  try {
    const response = await fetch(OPENINGS_FILE);
    if (!response.ok) return;
    openings = await response.json();
    drawOpening();
    drawReview();
  } catch {
    // no names, the page works on without them
  }
}

function drawOpening() {
  $('opening').textContent = openings ? openingText(openingOf(game.positions, openings)) : '';
}

// The moves' sounds, when switched on: the sound of MOVE about to be played in POS.
function sound(pos, move) {
  if ($('sound').checked) playTones(soundFor(pos, move));
}

// The sound setting is kept in the browser's storage; a browser that keeps nothing has it off.
function readSoundSetting() {
  try {
    $('sound').checked = localStorage.getItem(SOUND_KEY) === 'on';
  } catch {
    $('sound').checked = false;
  }
}

// The strength picked is kept in the browser's storage, as the sound setting is; a browser that
// keeps nothing keeps the picker's. The engine's levels, once known, may not hold it.
function storedStrength() {
  try {
    return localStorage.getItem(STRENGTH_KEY) ?? FULL;
  } catch {
    return $('strength').value;
  }
}

// Vexa's strength for the game: the picker's, as the engine can play it.
function useStrength() {
  ui.level = readStrength($('strength').value, ui.levels);
  session.level = ui.level;
  view.drawStrengthNote(ui.level);
}

// A strength picked begins a game at it, as a colour or a time does.
export function setStrength() {
  try {
    localStorage.setItem(STRENGTH_KEY, $('strength').value);
  } catch {
    // kept for this page only
  }
  newGame();
}

export function setSound() {
  try {
    localStorage.setItem(SOUND_KEY, $('sound').checked ? 'on' : 'off');
  } catch {
    // kept for this page only
  }
}

const session = new EngineSession({
  createEngine,
  on: {
    bestmove(kind, move) {
      if (kind === 'move') enginePlays(move);
      else if (kind === 'review') reviewAnswered(move);
      // An analysis ends by itself only where there is nothing to search: a tablebase position
      // at the root, or a single move.
      else if (ui.analysing) analysisEnded(move);
    },
    info: (line, kind) => (kind === 'review' ? review?.run.info(line) : showInfo(line)),
    message(kind, line) {
      if (kind === 'tablebases') $('syzygy-status').textContent = line;
      else setStatus(`Engine: ${line}`);
    },
    fault: engineFault,
  },
});

// The engine plays Chess960 in its Chess960 mode, and the standard game outside it.
function sendVariant() {
  if (session.engine?.options.has('UCI_Chess960')) session.setOption('UCI_Chess960', tree.chess960);
}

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
  // The chances of a win, a draw and a loss: beside each score, and what the review marks by.
  const wdl = engine.options.has('UCI_ShowWDL');
  if (wdl) session.setOption('UCI_ShowWDL', true);
  $('wdl').hidden = !wdl;
  ui.levels = offeredLevels(engine.uciReply, engine.options);
  view.drawStrengths(ui.levels, readStrength(storedStrength(), ui.levels));
  useStrength();
  sendVariant();
  if (syzygyFiles.length) await loadSyzygy();
}

function engineFault(text) {
  setAnalysing(false);
  stopReview();
  stopClock();
  setStatus(STATUS.noEngine);
  view.showNotice(text, true);
  updateBoard();
}

// After a (re)start: the engine takes up what it was doing.
function resumeAfterStart() {
  if (ui.mode === 'play') {
    toGameEnd();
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
  stopReview();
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

// A click on move PLY of shown line LINE: the line is played up to it, into the tree as moves
// played on the board go, and the analysis goes on from there.
function playLine(line, ply) {
  const moves = analysis.movesTo(line, ply);
  if (ui.mode !== 'analyse' || !moves.length) return;
  const before = game.current.clone();
  for (const move of moves.slice(0, -1)) before.play(move);
  sound(before, moves[moves.length - 1]);
  for (const move of moves) tree.play(move);
  sync();
  if (game.result && !game.result.recorded) finish(game.result);
  afterChange();
}

function stopAnalysis() {
  setAnalysing(false);
  session.stop();
}

// ---- Game review. ----

// The review of the game shown, if any: its run (review.js's GameReview), the tree it was made
// on and the main line's nodes then, which keep their marks while the tree changes around them.
let review = null;

function startReview() {
  if (session.state !== 'ready' || ui.mode !== 'analyse') return;
  setAnalysing(false);
  session.stop();
  clearAnalysis();
  const limit = reviewLimit($('review-by').value, Number($('review-amount').value));
  $('review-amount').value = String(limit.amount);
  review = { run: new GameReview(tree.mainlineGame(), limit), tree, nodes: tree.mainline() };
  // A review starts from an empty hash table, so that the same review finds the same.
  session.send('ucinewgame');
  reviewNext();
}

// Sends the next position's search, or ends the review when none is left.
function reviewNext() {
  const lines = review.run.next();
  const ms = review.run.limit.ms;
  if (lines) session.search('review', lines, ms === null ? null : session.moveDeadline(ms));
  afterReviewStep();
}

function reviewAnswered(best) {
  if (!review?.run.running) return;
  review.run.answer(best);
  reviewNext();
}

// Ends a review where it is; what it found stays.
function stopReview() {
  if (!review?.run.running) return;
  review.run.stop();
  session.stop('review');
  afterReviewStep();
}

function clearReview() {
  stopReview();
  review = null;
  drawReview();
}

function afterReviewStep() {
  view.drawMoves(moveList(tree), reviewMarksByPath());
  drawReview();
}

// The path in the tree of each reviewed position, as far as the tree still has its moves.
function reviewPaths() {
  if (!review || review.tree !== tree) return [];
  const indices = tree.indicesOf(review.nodes);
  const paths = [''];
  for (let i = 0; i < indices.length && indices[i] >= 0; i++) paths.push(pathText(indices.slice(0, i + 1)));
  return paths;
}

// The review's marks by their moves' paths, for the move list.
function reviewMarksByPath() {
  const marks = new Map();
  if (!review) return marks;
  const paths = reviewPaths();
  review.run.marks().forEach((mark, i) => {
    if (mark && paths[i + 1] !== undefined) marks.set(paths[i + 1], mark);
  });
  return marks;
}

function drawReview() {
  const reviewing = !!review?.run.running;
  $('review').textContent = reviewing ? 'Stop review' : 'Review the game';
  $('review').disabled = !reviewing && tree.mainline().length === 0;
  $('review-view').hidden = !review || ui.mode !== 'analyse';
  if (!review) return;
  const { run } = review;
  const counts = markCounts(run.marks(), run.whiteFirst);
  if (openings) review.opening ??= openingText(openingOf(run.positions, openings));
  view.drawReview({
    running: run.running,
    done: run.done,
    total: run.total,
    limit: run.limit,
    curve: run.curve(),
    marks: run.marks(),
    current: reviewPaths().indexOf(tree.path),
    opening: review.opening ?? '',
    white: countsText(counts.white),
    black: countsText(counts.black),
  });
}

export const toggleReview = () => (review?.run.running ? stopReview() : startReview());

// A click on the review's graph at CLIENTX: the board goes to the position of the point nearest.
export function graphClicked(clientX) {
  const path = reviewPaths()[view.graphPly(clientX) ?? -1];
  if (path !== undefined && ui.mode === 'analyse') navigate(path === '' ? 'start' : path);
}

// A new kind of limit starts from its usual amount.
export function setReviewBy() {
  $('review-amount').value = String(reviewLimit($('review-by').value, NaN).amount);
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
  if (ui.mode !== 'play') return;
  toGameEnd();
  if (game.result || game.current.turn === ui.userColor) {
    updateBoard(); // a search stopped for a take-back: the board is the player's again
    return;
  }
  const move = legalFromUci(game.current, text ?? '');
  if (!move) {
    setStatus(`Engine: bestmove ${text}`);
    return;
  }
  setStatus(STATUS.yourMove);
  playMove(move);
}

// In a game against Vexa the moves are made at the game's end: a look back at an earlier
// position comes back there when Vexa moves, the game ends or the engine is started again.
function toGameEnd() {
  if (tree.atMainlineEnd()) return;
  tree.cursor = tree.mainline();
  sync();
  afterChange();
}

// The side that made move I of the main line.
const moverOf = (i) => ((i + (tree.start.turn === 'white' ? 0 : 1)) % 2 === 0 ? 'white' : 'black');

// Takes back the player's last move, and Vexa's reply to it if Vexa has made it.
function takeBack() {
  if (!canTakeBack()) return;
  session.stop('move');
  let last = tree.mainline().length - 1;
  while (moverOf(last) !== ui.userColor) last--;
  tree.truncateMainline(last);
  sync();
  if (ui.clock) {
    stopClock();
    startClock();
  }
  setStatus(STATUS.yourMove);
  afterChange();
}

// A take-back is for a game that goes on, in which the player has moved.
function canTakeBack() {
  if (ui.mode !== 'play' || session.state !== 'ready' || tree.result) return false;
  return tree.mainline().some((_, i) => moverOf(i) === ui.userColor);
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
  sound(game.current, move);
  tree.play(move);
  sync();
  if (game.result && !game.result.recorded) finish(game.result);
  afterChange();
  if (ui.mode === 'play' && !game.result) {
    if (game.current.turn !== ui.userColor) askForMove();
    else startClock();
  }
}

function finish(outcome) {
  if (ui.mode === 'play') toGameEnd();
  game.result = outcome;
  if (tree.atMainlineEnd()) tree.result = outcome;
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
  drawOpening();
  view.drawMoves(moveList(tree), reviewMarksByPath());
  drawReview();
  view.drawResult(game.result);
  updateBoard();
  view.drawTreeButtons({
    back: tree.cursor.length > 0,
    forward: tree.node.children.length > 0,
    promote: !tree.onMainline(),
    remove: tree.cursor.length > 0,
    takeBack: canTakeBack(),
  }, ui.mode);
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
  if (session.state !== 'ready' || !tree.atMainlineEnd()) return undefined;
  return turn === ui.userColor && !session.thinking ? turn : undefined;
}

function updateBoard() {
  if (ui.mode === 'edit') return; // the editor's board is the player's to change
  view.drawBoard(board, game.current, game.lastMove, movableColor(), game.chess960);
  $('resign').disabled = ui.mode !== 'play' || !!game.result;
}

function onBoardMove(orig, dest) {
  if (ui.mode === 'edit') return;
  const made = boardMove(game.current, orig, dest, game.chess960);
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
  loadTree(new GameTree(pos, { chess960: needsChess960(pos) }));
}

// Sets up NEXT, a tree, in place of the game.
function loadTree(next) {
  stopClock();
  clearReview();
  session.stop();
  clearLoadErrors();
  tree = next;
  sync();
  clearAnalysis();
  sendVariant();
  session.send('ucinewgame');
  drawVariant(null);
  if (ui.mode === 'analyse' && session.state !== 'fault') setStatus(STATUS.analysis);
  afterChange();
}

function loadFenText(text) {
  const read = readFen(text);
  if (read.error) {
    $('fen-error').textContent = fenFieldError(read.error);
    return;
  }
  if (ui.mode === 'edit') {
    clearLoadErrors();
    enterEditor(read.pos);
    return;
  }
  loadPosition(read.pos);
  if (ui.mode === 'play') newGame(read.pos);
}

function exportPgn() {
  const text = writePgn(tree, {
    Event: pgnEvent(ui.mode),
    Site: location.host || 'local',
    Date: pgnDate(new Date()),
    ...players(ui.mode, ui.userColor),
    ...(ui.mode === 'play' ? vexaHeaders(ui.userColor === 'white' ? 'black' : 'white', ui.level) : {}),
  });
  $('pgn').value = text;
  const link = $('pgn-download');
  if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
  link.hidden = false;
  $('pgn-error').textContent = '';
}

// Reads the PGN field's games; the first is loaded, and a file of several lists them to pick from.
function importPgn(text) {
  const read = readPgnGames(text);
  ui.pgnGames = read.games ?? [];
  view.drawPgnGames(ui.pgnGames.map(gameLabel));
  if (read.error) {
    $('pgn-error').textContent = read.error;
    return;
  }
  pickPgnGame(0);
}

// Loads game I of the PGN read last, or says why it cannot be loaded.
function pickPgnGame(i) {
  const pgnGame = ui.pgnGames[i];
  if (!pgnGame) return;
  const read = readPgnGame(pgnGame);
  if (read.error) {
    $('pgn-error').textContent = read.error;
    return;
  }
  setMode('analyse');
  loadTree(read.tree);
}

// ---- Modes and games. ----

// Play, analyse or set up a position ('play', 'analyse', 'edit'); a game begun from the editor
// starts at START.
function setMode(mode, start = null) {
  if (ui.mode === mode) return;
  const leaving = ui.mode;
  ui.mode = mode;
  document.querySelector(`input[name=mode][value=${mode}]`).checked = true;
  $('play-controls').hidden = mode !== 'play';
  $('analysis-controls').hidden = mode !== 'analyse';
  $('analysis').hidden = mode !== 'analyse';
  $('review-view').hidden = mode !== 'analyse' || !review;
  $('editor-controls').hidden = $('palette').hidden = mode !== 'edit';
  $('moves-area').hidden = $('move-form').hidden = mode === 'edit';
  $('nav').classList.toggle('editing', mode === 'edit');
  $('move-error').textContent = '';
  stopReview();
  session.stop();
  stopClock();
  if (leaving === 'edit') {
    ui.editor = null;
    view.editBoard(board, false);
  }
  if (mode === 'play') {
    setAnalysing(false);
    clearAnalysis();
    newGame(start ?? Chess.default());
  } else if (mode === 'edit') {
    setAnalysing(false);
    clearAnalysis();
    ui.clock = null;
    drawClocks();
    view.drawResult(null);
    enterEditor(game.current);
    setStatus(STATUS.edit);
  } else {
    ui.clock = null;
    drawClocks();
    if (tree.result && !tree.mainlineGame().current.isEnd()) tree.result = null;
    sync();
    view.drawResult(game.result);
    setStatus(STATUS.analysis);
  }
  updateBoard();
}

// A game against Vexa from START; CHESS960 is its Chess960 start's number, or null.
function newGame(start = Chess.default(), chess960 = null) {
  stopClock();
  clearReview();
  session.stop();
  clearLoadErrors();
  tree = new GameTree(start, { chess960: chess960 !== null || needsChess960(start) });
  sync();
  drawVariant(chess960);
  sendVariant();
  ui.userColor = userColor($('color').value);
  ui.timeControl = readTimeControl($('time').value);
  useStrength();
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

function drawVariant(chess960) {
  $('variant').textContent = chess960 === null ? '' : `Chess960 · start ${chess960}`;
}

// A Chess960 game from the start numbered in the field, or from a random one.
export function newChess960Game() {
  const typed = $('chess960-number').value.trim();
  const n = typed === '' ? randomNumber() : Number(typed);
  if (!Number.isInteger(n) || n < 0 || n > 959) {
    $('move-error').textContent = 'A Chess960 start is numbered from 0 to 959.';
    return;
  }
  newGame(position960(n), n);
}

// ---- The board editor. ----

// The editor set up with STATE (editor.js's), or the position POS.
function enterEditor(pos, state = editorState(pos)) {
  const { board: pieces, ...rest } = state;
  ui.editor = rest;
  view.editBoard(board, true, boardFen(pieces));
  drawEditor();
}

const editorPosition = () => ({ board: boardOf(board.state.pieces), ...ui.editor });

// The editor's fields as the board allows them: a right whose king or rook has gone is dropped,
// and so is an en-passant square no pawn stands before.
function drawEditor() {
  const position = editorPosition();
  const possible = castlingPossible(position.board);
  const eps = epSquares(position.board, position.turn);
  ui.editor.castling = new Set([...ui.editor.castling].filter((c) => possible.has(c)));
  if (!eps.includes(ui.editor.ep)) ui.editor.ep = '';
  view.drawEditor(ui.editor, possible, eps);
  $('fen-input').value = editorFen(editorPosition());
}

function editorChanged() {
  if (ui.mode !== 'edit') return;
  $('edit-error').textContent = '';
  drawEditor();
}

const toolPiece = (tool) => {
  const [color, role] = tool.split(' ');
  return role ? { color, role } : null;
};

// ---- Settings. ----

const reservePvLines = () => view.reserveLines(multiPvAvailable ? clampMultiPv(Number($('multipv').value)) : 1);

// A changed option is sent between searches: an analysis running goes on under it.
function applyOption(name, value) {
  const wasAnalysing = ui.analysing;
  const wasReviewing = review?.run.running;
  session.stop();
  session.setOption(name, value);
  if (wasAnalysing) startAnalysis();
  if (wasReviewing) reviewNext(); // the position stopped is searched again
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
  readSoundSetting();
  board = view.createBoard(onBoardMove, editorChanged);
  const linked = linkedPosition();
  if (linked) {
    tree = new GameTree(linked, { chess960: needsChess960(linked) });
    sync();
    ui.mode = 'play';
    setMode('analyse');
  } else {
    ui.timeControl = readTimeControl($('time').value);
  }
  afterChange();
  loadOpenings();
  startEngine();
}

// The editor's fields and tools (main.js wires them).
export function setEditorTurn(turn) {
  ui.editor.turn = turn;
  editorChanged();
}

export function setCastling(right, on) {
  if (on) ui.editor.castling.add(right);
  else ui.editor.castling.delete(right);
  editorChanged();
}

export function setEnPassant(square) {
  ui.editor.ep = square;
  editorChanged();
}

export function editorReset(kind) {
  if (kind === 'start') enterEditor(Chess.default());
  else enterEditor(null, emptyEditor());
}

export function pickTool(tool) {
  ui.tool = tool;
  view.drawTool(tool);
}

// A press on the palette's tool TOOL picks it and, for a piece, lifts a new one to drag.
export function paletteDown(tool, event) {
  pickTool(tool);
  const piece = toolPiece(tool);
  if (piece) board.dragNewPiece(piece, event, true);
}

// A press on the board while the editor puts or takes pieces: the piece picked goes on the
// square, or the piece there comes off. Returns whether the press was the editor's.
export function editorPress(x, y) {
  if (ui.mode !== 'edit' || ui.tool === 'pointer') return false;
  const key = board.getKeyAtDomPos([x, y]);
  if (!key) return false;
  board.setPieces(new Map([[key, toolPiece(ui.tool) ?? undefined]]));
  editorChanged();
  return true;
}

// "Analyse this position" and "Play from here": the position, once the rules take it.
export function editorDone(next) {
  const read = readEditor(editorPosition());
  if (read.error) {
    $('edit-error').textContent = read.error;
    return;
  }
  if (next === 'play') {
    setMode('play', read.pos);
    return;
  }
  setMode('analyse');
  loadPosition(read.pos);
}

export { editorChanged };

export { choosePromotion, exportPgn, playLine, importPgn, loadFenText, newGame, pickPgnGame, setMode, startEngine, takeBack };

// Moves the cursor: STEP is 'start', 'back', 'forward' or 'end', or a move's path in the tree.
export function navigate(step) {
  if (ui.mode === 'edit') return;
  const moves = { start: () => tree.toStart(), back: () => tree.back(), forward: () => tree.forward(), end: () => tree.toEnd() };
  if (!(moves[step] ?? (() => tree.goTo(step)))()) return;
  if (ui.pendingPromotion) choosePromotion('cancel');
  sync();
  if (ui.mode === 'analyse' && session.state !== 'fault') setStatus(game.result ? STATUS.over : STATUS.analysis);
  afterChange();
}

// Turns the board around; the clocks follow their sides.
export function flip() {
  board.toggleOrientation();
  drawClocks();
}

// The move shown becomes the main line's, or is deleted with the moves after it.
export function promoteLine() {
  if (ui.mode !== 'analyse' || !tree.promote()) return;
  sync();
  afterChange();
}

export function deleteLine() {
  if (ui.mode !== 'analyse' || !tree.remove()) return;
  sync();
  if (session.state !== 'fault') setStatus(game.result ? STATUS.over : STATUS.analysis);
  afterChange();
}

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
  path: () => tree.path,
  result: () => game.result,
  engineState: () => session.state,
  busy: () => session.busy,
  userColor: () => ui.userColor,
  engineOptions: () => [...(session.engine?.options ?? [])],
  reviewing: () => !!review?.run.running,
};
