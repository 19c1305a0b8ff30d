// The page: a board to play Vexa on or to analyse with it. The page's own rules (chessops) only
// decide which moves the board accepts and how they are written; scores and lines come from the
// engine.
import { Chessground } from '@lichess-org/chessground';
import { Chess, castlingSide, normalizeMove } from 'chessops/chess';
import { chessgroundDests } from 'chessops/compat';
import { INITIAL_FEN, makeFen, parseFen } from 'chessops/fen';
import { ChildNode, defaultGame, makePgn, parsePgn, startingPosition } from 'chessops/pgn';
import { makeSan, parseSan } from 'chessops/san';
import { makeSquare, opposite, parseSquare, parseUci } from 'chessops/util';
import { createEngine, hasThreads, maxThreads } from './vexa-engine.mjs';

const $ = (id) => document.getElementById(id);

// How long the engine may stay silent before the page calls it stuck.
const PING_EVERY_MS = 2000;
const PING_WAIT_MS = 3000;
const READY_WAIT_MS = 10000;
const MOVE_GRACE_MS = 5000;
const SYZYGY_DIR = '/syzygy';

// ---- The game: a start position and the moves played from it. ----

const game = {
  startFen: INITIAL_FEN,
  positions: [], // positions[i] is the position before move i; the last one is the current
  moves: [], // chessops moves
  sans: [],
  result: null, // {score: '1-0' | '0-1' | '1/2-1/2', text}
};

const current = () => game.positions[game.positions.length - 1];

// The repetition key of a position: the FEN without its move counters.
const repetitionKey = (pos) => makeFen(pos.toSetup()).split(' ').slice(0, 4).join(' ');

function setStart(pos) {
  game.startFen = makeFen(pos.toSetup());
  game.positions = [pos];
  game.moves = [];
  game.sans = [];
  game.result = null;
}

// What each of the rules library's refusals of a FEN or a position means.
const SETUP_ERRORS = {
  ERR_FEN: 'it has more than six fields, or a "]" with no "[" before it',
  ERR_BOARD: 'its first field must be the board: eight ranks from the eighth down, separated by "/", ' +
    'each of eight squares in letters (KQRBNP for White, kqrbnp for Black) and digits (empty squares)',
  ERR_POCKETS: 'the board has more than eight ranks',
  ERR_TURN: 'its second field, the side to move, must be "w" or "b"',
  ERR_CASTLING: 'its third field, the castling rights, must be "-" or letters of KQkq, at most two for each side',
  ERR_EP_SQUARE: 'its fourth field, the en-passant square, must be "-" or a square such as e3',
  // Three-check games add a count of checks; the library reads any field past the sixth as one.
  ERR_REMAINING_CHECKS: 'it has more than six fields, or a field with "+" that is not a count of checks such as 3+3',
  ERR_HALFMOVES: 'its fifth field, the moves since the last capture or pawn move, must be a whole number',
  ERR_FULLMOVES: 'its sixth field, the move number, must be a whole number',
  ERR_EMPTY: 'the board is empty',
  ERR_KINGS: 'each side must have exactly one king',
  ERR_OPPOSITE_CHECK: 'the side not to move is in check',
  ERR_PAWNS_ON_BACKRANK: 'a pawn stands on the first or the last rank',
  ERR_VARIANT: 'it is a variant, and this page plays standard chess only',
};

const setupError = (error) => SETUP_ERRORS[error.message] ?? 'it cannot be read';

function readFen(text) {
  const setup = parseFen(text.trim());
  if (setup.isErr) return { error: `Not a FEN: ${setupError(setup.error)}.` };
  const pos = Chess.fromSetup(setup.value);
  if (pos.isErr) return { error: `Not a legal position: ${setupError(pos.error)}.` };
  return { pos: pos.value };
}

// The move in the engine's notation: castling is the king's two-square move.
function engineUci(pos, move) {
  const side = castlingSide(pos, move);
  if (side === undefined) return makeUci(move);
  const rank = move.from & ~7;
  return makeSquare(move.from) + makeSquare(rank + (side === 'h' ? 6 : 2));
}

function makeUci(move) {
  return makeSquare(move.from) + makeSquare(move.to) + (move.promotion ? move.promotion[0].replace('k', 'n') : '');
}

// A move of the engine's (or typed in coordinates) as a legal chessops move, or undefined.
function legalFromUci(pos, text) {
  const move = parseUci(text);
  if (move === undefined || !('from' in move)) return undefined;
  const normal = normalizeMove(pos, move);
  return pos.isLegal(normal) ? normal : undefined;
}

function gameOutcome(pos) {
  if (pos.isCheckmate()) {
    const winner = opposite(pos.turn);
    return { score: winner === 'white' ? '1-0' : '0-1', text: `${capital(winner)} mates.` };
  }
  if (pos.isStalemate()) return { score: '1/2-1/2', text: 'Draw by stalemate.' };
  if (pos.isInsufficientMaterial()) return { score: '1/2-1/2', text: 'Draw: neither side can mate.' };
  if (pos.halfmoves >= 100) return { score: '1/2-1/2', text: 'Draw by the fifty-move rule.' };
  const key = repetitionKey(pos);
  if (game.positions.filter((p) => repetitionKey(p) === key).length >= 3) {
    return { score: '1/2-1/2', text: 'Draw by threefold repetition.' };
  }
  return null;
}

const capital = (text) => text[0].toUpperCase() + text.slice(1);

// ---- The page's state around the game. ----

const ui = {
  mode: 'play',
  userColor: 'white',
  timeControl: { kind: 'move', ms: 1000 },
  analysing: false,
  pendingPromotion: null,
  clock: null, // {white, black, inc, side, since}
  lastLines: [],
};

let board;
let engine = null;
let engineState = 'starting'; // starting | ready | fault
let searches = []; // kinds of the searches sent and not yet answered by bestmove: 'move' | 'analysis'
let moveDeadline = null;
let readyDeadline = null;
let pingTimer = null;
let syzygyFiles = [];
let multiPvAvailable = false;

function setStatus(text) {
  $('status').textContent = text;
}

function showNotice(text, restart) {
  $('notice').hidden = false;
  $('notice-text').textContent = text;
  $('restart').hidden = !restart;
}

function hideNotice() {
  $('notice').hidden = true;
}

// ---- The engine. ----

function positionCommand() {
  const moves = game.moves.map((m, i) => engineUci(game.positions[i], m));
  const start = game.startFen === INITIAL_FEN ? 'startpos' : `fen ${game.startFen}`;
  return `position ${start}${moves.length ? ` moves ${moves.join(' ')}` : ''}`;
}

function send(line) {
  if (engine && engineState !== 'fault') engine.send(line);
}

async function startEngine() {
  engineState = 'starting';
  searches = [];
  moveDeadline = readyDeadline = null;
  const threads = clampThreads(Number($('threads').value));
  setStatus('Starting the engine…');
  try {
    engine = await createEngine({ threads });
  } catch (error) {
    engineState = 'fault';
    showNotice(`The engine did not start: ${error.message}`, true);
    setStatus('No engine.');
    return;
  }
  engine.onLine(onEngineLine);
  engine.onFault((text) => engineFault(`${text} You can restart it; the game is kept.`));
  multiPvAvailable = engine.options.has('MultiPV');
  $('multipv-label').hidden = !multiPvAvailable;
  reservePvLines();
  const idLine = engine.uciReply.find((l) => l.startsWith('id name ')) ?? 'id name Vexa';
  const hashMax = /option name Hash .* max (\d+)/.exec(engine.uciReply.join('\n'));
  if (hashMax) $('hash').max = hashMax[1];
  send(`setoption name Hash value ${clampHash(Number($('hash').value))}`);
  if (multiPvAvailable) send(`setoption name MultiPV value ${clampMultiPv()}`);
  if (syzygyFiles.length) await loadSyzygy();
  send('ucinewgame');
  await isReady();
  if (engineState === 'fault') return;
  engineState = 'ready';
  hideNotice();
  if (!hasThreads()) showNotice(ONE_THREAD, false);
  engineName = idLine.slice(8);
  setStatus(engineSummary(threads));
  watchEngine();
  resumeAfterStart();
}

const ONE_THREAD = 'This page is not cross-origin isolated, so the engine runs on one thread: ' +
  'WebAssembly threads need a server that sends the isolation headers (web/serve.mjs does).';

let engineName = 'Vexa';
const engineSummary = (threads) => `${engineName} · ${threads} thread${threads > 1 ? 's' : ''}`;

function isReady() {
  readyDeadline = Date.now() + READY_WAIT_MS;
  const answer = engine.waitFor((l) => l === 'readyok', READY_WAIT_MS + 1000).catch(() => null);
  send('isready');
  return answer.then(() => {
    readyDeadline = null;
  });
}

function watchEngine() {
  clearInterval(pingTimer);
  pingTimer = setInterval(async () => {
    if (engineState !== 'ready' || !engine) return;
    const now = Date.now();
    if ((moveDeadline !== null && now > moveDeadline) || (readyDeadline !== null && now > readyDeadline)) {
      engineFault('The engine has stopped answering. You can restart it; the game is kept.');
      return;
    }
    // An answer that comes too late for an engine already replaced says nothing of the new one.
    const pinged = engine;
    const alive = await pinged.ping(PING_WAIT_MS);
    if (!alive && pinged === engine && engineState === 'ready') {
      engineFault('The engine has stopped answering. You can restart it; the game is kept.');
    }
  }, PING_EVERY_MS);
}

function engineFault(text) {
  if (engineState === 'fault') return;
  engineState = 'fault';
  clearInterval(pingTimer);
  searches = [];
  moveDeadline = readyDeadline = null;
  ui.analysing = false;
  stopClock();
  $('analyse').textContent = 'Start analysis';
  setStatus('No engine.');
  showNotice(text, true);
  updateBoard();
}

async function restartEngine() {
  if (engine) engine.terminate();
  engine = null;
  await startEngine();
}

// After a (re)start: the engine takes up what it was doing.
function resumeAfterStart() {
  if (ui.mode === 'play') {
    if (!game.result && current().turn !== ui.userColor) askForMove();
    else if (ui.clock && !game.result) startClock();
  } else if (ui.analysing) {
    startAnalysis();
  }
  updateBoard();
}

function onEngineLine(line) {
  if (line.startsWith('bestmove')) {
    const kind = searches.shift();
    if (kind === 'move' && searches.length === 0) enginePlays(line.split(' ')[1]);
    // An analysis ends by itself only where there is nothing to search: a tablebase position at
    // the root, or a single move.
    if (kind === 'analysis' && searches.length === 0 && ui.analysing) analysisEnded(line.split(' ')[1]);
    return;
  }
  if (line.startsWith('info string ') || line.startsWith('Invalid fen') || line.startsWith('Fatal error') ||
      line.startsWith('Unable') || line.startsWith('Unknown option') || /^Found \d+ tablebases/.test(line)) {
    if (/tablebases/.test(line)) $('syzygy-status').textContent = line;
    else if (!line.startsWith('info string')) setStatus(`Engine: ${line}`);
  }
  if (line.startsWith('info ') && searches.length === 1 && searches[0] === 'analysis') showInfo(line);
}

// ---- Analysis. ----

function parseInfo(line) {
  const words = line.split(' ');
  const info = { multipv: 1 };
  for (let i = 1; i < words.length; i++) {
    const w = words[i];
    if (['depth', 'nodes', 'time', 'multipv', 'nps', 'seldepth', 'tbhits'].includes(w)) {
      info[w] = Number(words[++i]);
    } else if (w === 'score') {
      info.score = { kind: words[++i], value: Number(words[++i]) };
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.bound = words[++i];
    } else if (w === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    }
  }
  return info;
}

// The engine's score units: a tablebase win at ply p scores TB_WIN - p centipawns (a loss
// p - TB_WIN), and no line is longer than MAX_PLY.
const TB_WIN = 22639;
const MAX_PLY = 128;

// A line the tables gave for the root, where nothing was searched.
const rootFromTables = (info) => info.nodes === 0 && info.tbhits > 0;

// The score of an info line from White's side; a bound as the side it lies on.
function scoreText(info, whiteToMove) {
  const text = formatScore(info.score, whiteToMove, rootFromTables(info));
  if (!info.bound) return text;
  return `${(info.bound === 'lowerbound') === whiteToMove ? '≥' : '≤'} ${text}`;
}

function formatScore(score, whiteToMove, fromTables) {
  const sign = whiteToMove ? 1 : -1;
  if (score.kind === 'mate') {
    const m = score.value * sign;
    return m > 0 ? `#${m}` : `#-${-m}`;
  }
  const cp = score.value * sign;
  if (Math.abs(cp) >= TB_WIN - MAX_PLY) return `${cp > 0 ? 'White' : 'Black'} wins (tablebase)`;
  if (fromTables && cp === 0) return 'Draw (tablebase)';
  return `${cp > 0 ? '+' : ''}${(cp / 100).toFixed(2)}`;
}

function whiteShare(score, whiteToMove) {
  const sign = whiteToMove ? 1 : -1;
  if (score.kind === 'mate') return score.value * sign > 0 ? 100 : 0;
  const cp = score.value * sign;
  return 50 + 50 * (2 / (1 + Math.exp(-cp / 400)) - 1);
}

function sanLine(pos, uciMoves) {
  const p = pos.clone();
  const out = [];
  let number = p.fullmoves;
  for (const [i, text] of uciMoves.entries()) {
    const move = legalFromUci(p, text);
    if (!move) break;
    const prefix = p.turn === 'white' ? `${number}. ` : i === 0 ? `${number}… ` : '';
    out.push(prefix + makeSan(p, move));
    if (p.turn === 'black') number++;
    p.play(move);
  }
  return out.join(' ');
}

function showInfo(line) {
  const info = parseInfo(line);
  if (!info.pv || info.score === undefined) return;
  const pos = current();
  const white = pos.turn === 'white';
  const score = scoreText(info, white);
  // A bound only says on which side of it the score lies, and its line stops where the search
  // failed high or low: the last exact line stands, and the bound shows in the headline only.
  const exact = !info.bound;
  const kept = ui.lastLines[info.multipv - 1];
  const replaces = exact || !kept || kept.bound;
  if (replaces) ui.lastLines[info.multipv - 1] = { text: `${score}  ${sanLine(pos, info.pv)}`, bound: !exact };
  if (info.multipv === 1) {
    $('score').textContent = score;
    $('depth').textContent = String(info.depth ?? '–');
    const nps = info.nps ?? (info.time > 0 ? Math.round((info.nodes * 1000) / info.time) : undefined);
    $('nps').textContent = nps === undefined ? '–' : `${formatCount(nps)} nodes/s`;
    $('search-figures').hidden = rootFromTables(info);
    $('tbhits').hidden = !(info.tbhits > 0) || rootFromTables(info);
    $('tbhits').textContent = ` · ${formatCount(info.tbhits ?? 0)} tablebase hits`;
    if (replaces) {
      $('evalfill').style.width = `${whiteShare(info.score, white).toFixed(1)}%`;
      const first = legalFromUci(pos, info.pv[0]);
      board.setAutoShapes(first ? [{ orig: makeSquare(first.from), dest: makeSquare(first.to), brush: 'paleBlue' }] : []);
    }
  }
  const lines = $('lines');
  lines.replaceChildren(...ui.lastLines.filter(Boolean).map(({ text }) => {
    const item = document.createElement('li');
    item.textContent = text;
    item.title = text;
    return item;
  }));
}

function formatCount(n) {
  if (n >= 1e6) return `${(n / 1e6).toFixed(2)} M`;
  if (n >= 1e3) return `${(n / 1e3).toFixed(1)} k`;
  return String(n);
}

function clearAnalysis() {
  ui.lastLines = [];
  $('lines').replaceChildren();
  $('score').textContent = '–';
  $('depth').textContent = '–';
  $('nps').textContent = '–';
  $('search-figures').hidden = false;
  $('tbhits').hidden = true;
  board?.setAutoShapes([]);
}

function startAnalysis() {
  if (engineState !== 'ready') return;
  if (searches.length) send('stop');
  clearAnalysis();
  if (game.result && current().isEnd()) {
    ui.analysing = false;
    $('analyse').textContent = 'Start analysis';
    return;
  }
  ui.analysing = true;
  $('analyse').textContent = 'Stop analysis';
  send(positionCommand());
  send('go infinite');
  searches.push('analysis');
}

function analysisEnded(best) {
  ui.analysing = false;
  $('analyse').textContent = 'Start analysis';
  if (ui.lastLines.length === 0) {
    const line = sanLine(current(), [best ?? '']);
    if (line) $('lines').replaceChildren(Object.assign(document.createElement('li'), { textContent: `best: ${line}` }));
  }
}

function stopAnalysis() {
  ui.analysing = false;
  $('analyse').textContent = 'Start analysis';
  if (searches.length) send('stop');
}

// ---- Playing against the engine. ----

function askForMove() {
  if (engineState !== 'ready' || game.result) return;
  if (searches.length) send('stop');
  send(positionCommand());
  const tc = ui.timeControl;
  if (tc.kind === 'move') {
    send(`go movetime ${tc.ms}`);
    moveDeadline = Date.now() + tc.ms + MOVE_GRACE_MS;
  } else {
    const c = ui.clock;
    send(`go wtime ${Math.max(1, Math.round(c.white))} btime ${Math.max(1, Math.round(c.black))} winc ${c.inc} binc ${c.inc}`);
    moveDeadline = Date.now() + c[current().turn] + MOVE_GRACE_MS;
    startClock();
  }
  searches.push('move');
  setStatus('Vexa is thinking…');
  updateBoard();
}

function enginePlays(text) {
  moveDeadline = null;
  if (ui.mode !== 'play' || game.result || current().turn === ui.userColor) return;
  const move = legalFromUci(current(), text ?? '');
  if (!move) {
    setStatus(`Engine: bestmove ${text}`);
    return;
  }
  setStatus('Your move.');
  playMove(move);
}

// ---- Clocks. ----

let clockTimer = null;

// A clock runs only once the game's first move is made.
function startClock() {
  if (!ui.clock) return;
  if (game.moves.length === 0) {
    drawClocks();
    return;
  }
  ui.clock.side = current().turn;
  ui.clock.since = performance.now();
  clearInterval(clockTimer);
  clockTimer = setInterval(tickClock, 100);
  drawClocks();
}

function stopClock() {
  if (!ui.clock || ui.clock.side === null) return;
  tickClock();
  ui.clock.side = null;
  clearInterval(clockTimer);
  drawClocks();
}

function tickClock() {
  const c = ui.clock;
  if (!c || c.side === null) return;
  const now = performance.now();
  c[c.side] -= now - c.since;
  c.since = now;
  if (c[c.side] <= 0 && !game.result) {
    c[c.side] = 0;
    const loser = c.side;
    finish({ score: loser === 'white' ? '0-1' : '1-0', text: `${capital(loser)} loses on time.` });
  }
  drawClocks();
}

function drawClocks() {
  const c = ui.clock;
  $('clock-top').hidden = $('clock-bottom').hidden = !c || ui.mode !== 'play';
  if (!c) return;
  const text = (ms) => {
    const t = Math.max(0, ms);
    const m = Math.floor(t / 60000);
    const s = Math.floor((t % 60000) / 1000);
    const tenths = Math.floor((t % 1000) / 100);
    return `${m}:${String(s).padStart(2, '0')}${t < 10000 ? `.${tenths}` : ''}`;
  };
  const bottom = board ? board.state.orientation : 'white';
  for (const [id, color] of [['clock-bottom', bottom], ['clock-top', opposite(bottom)]]) {
    $(id).textContent = `${capital(color)} ${text(c[color])}`;
    $(id).classList.toggle('running', c.side === color);
  }
}

// ---- Moves. ----

function playMove(move) {
  const pos = current();
  const san = makeSan(pos, move);
  const next = pos.clone();
  next.play(move);
  if (ui.clock && ui.mode === 'play' && !game.result) {
    tickClock();
    if (game.result) return; // the flag fell first
    ui.clock[pos.turn] += ui.clock.inc;
  }
  // A PGN's result is that of the game as loaded; a move played on starts another.
  if (game.result?.recorded) game.result = null;
  game.positions.push(next);
  game.moves.push(move);
  game.sans.push(san);
  const outcome = gameOutcome(next);
  if (outcome) finish(outcome);
  afterChange();
  if (ui.mode === 'play' && !game.result) {
    if (next.turn !== ui.userColor) askForMove();
    else startClock();
  }
}

function finish(outcome) {
  game.result = outcome;
  moveDeadline = null;
  if (ui.clock) {
    ui.clock.side = null;
    clearInterval(clockTimer);
    drawClocks();
  }
  if (searches.includes('move')) send('stop');
  setStatus('Game over.');
  updateBoard();
  drawResult();
}

function drawResult() {
  $('result').textContent = game.result ? `${game.result.score.replace('1/2', '½')} · ${game.result.text}` : '';
}

function afterChange() {
  $('move-error').textContent = '';
  drawMoves();
  drawResult();
  updateBoard();
  $('fen-input').value = makeFen(current().toSetup());
  if (ui.mode === 'analyse') {
    history.replaceState(null, '', `#fen=${encodeURIComponent(makeFen(current().toSetup()))}`);
    if (ui.analysing) startAnalysis();
    else clearAnalysis();
  }
}

function drawMoves() {
  const list = $('moves');
  const items = [];
  const first = game.positions[0];
  let number = first.fullmoves;
  for (let i = 0; i < game.sans.length; i++) {
    const white = game.positions[i].turn === 'white';
    if (white || i === 0) {
      const item = document.createElement('li');
      item.value = number;
      item.textContent = white ? game.sans[i] : `… ${game.sans[i]}`;
      items.push(item);
    } else {
      items[items.length - 1].textContent += ` ${game.sans[i]}`;
    }
    if (!white) number++;
  }
  list.replaceChildren(...items);
}

// Which side may move pieces on the board now.
function movableColor() {
  if (game.result && !game.result.recorded) return undefined;
  const turn = current().turn;
  if (ui.mode === 'analyse') return turn;
  if (engineState !== 'ready') return undefined;
  return turn === ui.userColor && !searches.includes('move') ? turn : undefined;
}

function updateBoard() {
  const pos = current();
  const color = movableColor();
  const last = game.moves[game.moves.length - 1];
  board.set({
    fen: makeFen(pos.toSetup()),
    turnColor: pos.turn,
    check: pos.isCheck() ? pos.turn : false,
    lastMove: last && 'from' in last ? [makeSquare(last.from), makeSquare(last.to)] : undefined,
    movable: { color: color ?? undefined, dests: color ? chessgroundDests(pos) : new Map() },
  });
  $('resign').disabled = ui.mode !== 'play' || !!game.result;
}

function onBoardMove(orig, dest) {
  const pos = current();
  const from = parseSquare(orig);
  const to = parseSquare(dest);
  const piece = pos.board.get(from);
  const lastRank = pos.turn === 'white' ? 7 : 0;
  if (piece?.role === 'pawn' && to >> 3 === lastRank) {
    askPromotion(from, to);
    return;
  }
  const move = normalizeMove(pos, { from, to });
  if (!pos.isLegal(move)) {
    updateBoard();
    return;
  }
  playMove(move);
}

function askPromotion(from, to) {
  ui.pendingPromotion = { from, to };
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
  if (current().isLegal(move)) playMove(move);
  else updateBoard();
}

function typedMove(text) {
  const pos = current();
  const word = text.trim();
  return parseSan(pos, word) ?? legalFromUci(pos, word.toLowerCase());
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
  if (searches.length) send('stop');
  clearLoadErrors();
  setStart(pos);
  clearAnalysis();
  send('ucinewgame');
  if (ui.mode === 'analyse' && engineState !== 'fault') setStatus(ANALYSIS_STATUS);
  afterChange();
}

function loadFenText(text) {
  const read = readFen(text);
  if (read.error) {
    $('fen-error').textContent = `${read.error} The position is kept.`;
    return false;
  }
  loadPosition(read.pos);
  if (ui.mode === 'play') newGame(false);
  return true;
}

function exportPgn() {
  const pgn = defaultGame();
  const date = new Date().toISOString().slice(0, 10).replace(/-/g, '.');
  const vexa = 'Vexa';
  pgn.headers.set('Event', ui.mode === 'play' ? 'Game against Vexa' : 'Analysis with Vexa');
  pgn.headers.set('Site', location.host || 'local');
  pgn.headers.set('Date', date);
  pgn.headers.set('White', ui.mode === 'play' ? (ui.userColor === 'white' ? 'You' : vexa) : '?');
  pgn.headers.set('Black', ui.mode === 'play' ? (ui.userColor === 'black' ? 'You' : vexa) : '?');
  pgn.headers.set('Result', game.result ? game.result.score : '*');
  if (game.startFen !== INITIAL_FEN) {
    pgn.headers.set('SetUp', '1');
    pgn.headers.set('FEN', game.startFen);
  }
  let node = pgn.moves;
  for (const san of game.sans) {
    const child = new ChildNode({ san });
    node.children.push(child);
    node = child;
  }
  const text = makePgn(pgn);
  $('pgn').value = text;
  const link = $('pgn-download');
  if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
  link.hidden = false;
  $('pgn-error').textContent = '';
}

function importPgn(text) {
  const games = parsePgn(text);
  if (!games.length) {
    $('pgn-error').textContent = 'No game found in the PGN.';
    return;
  }
  const first = games[0];
  const start = startingPosition(first.headers);
  // The library sets up the variants it knows; the engine plays standard chess.
  if (start.isErr || start.value.rules !== 'chess') {
    const why = start.isErr ? setupError(start.error) : SETUP_ERRORS.ERR_VARIANT;
    $('pgn-error').textContent = `The PGN's starting position is not valid: ${why}.`;
    return;
  }
  const pos = start.value;
  const moves = [];
  let number = 0;
  for (const data of first.moves.mainline()) {
    const move = parseSan(pos, data.san);
    number++;
    if (!move) {
      $('pgn-error').textContent = `Move ${number} (${data.san}) is not legal there; nothing was loaded.`;
      return;
    }
    moves.push(move);
    pos.play(move);
  }
  setMode('analyse');
  loadPosition(startingPosition(first.headers).unwrap());
  for (const move of moves) {
    const p = current().clone();
    game.sans.push(makeSan(p, move));
    p.play(move);
    game.moves.push(move);
    game.positions.push(p);
  }
  const outcome = gameOutcome(current());
  const recorded = RECORDED_RESULTS[first.headers.get('Result')];
  if (outcome) game.result = outcome;
  else if (recorded) game.result = { score: first.headers.get('Result'), text: recorded, recorded: true };
  afterChange();
}

// A result the final position does not show (a resignation, a draw agreed), as the PGN gives it.
const RECORDED_RESULTS = {
  '1-0': "White wins (the PGN's result).",
  '0-1': "Black wins (the PGN's result).",
  '1/2-1/2': "Drawn (the PGN's result).",
};

// ---- Modes and games. ----

const ANALYSIS_STATUS = 'Analysis: move pieces for either side.';

function setMode(mode) {
  if (ui.mode === mode) return;
  ui.mode = mode;
  document.querySelector(`input[name=mode][value=${mode}]`).checked = true;
  $('play-controls').hidden = mode !== 'play';
  $('analysis-controls').hidden = mode !== 'analyse';
  $('analysis').hidden = mode !== 'analyse';
  $('move-error').textContent = '';
  if (searches.length) send('stop');
  moveDeadline = null;
  stopClock();
  if (mode === 'play') {
    ui.analysing = false;
    $('analyse').textContent = 'Start analysis';
    clearAnalysis();
    newGame(true);
  } else {
    ui.clock = null;
    drawClocks();
    if (game.result && !current().isEnd()) game.result = null;
    drawResult();
    setStatus(ANALYSIS_STATUS);
  }
  updateBoard();
}

function readTimeControl() {
  const [kind, a, b] = $('time').value.split(':');
  return kind === 'move' ? { kind, ms: Number(a) } : { kind, base: Number(a) * 1000, inc: Number(b) * 1000 };
}

function newGame(fromStart) {
  stopClock();
  if (searches.length) send('stop');
  moveDeadline = null;
  clearLoadErrors();
  if (fromStart) setStart(Chess.default());
  else setStart(current());
  const choice = $('color').value;
  ui.userColor = choice === 'random' ? (Math.random() < 0.5 ? 'white' : 'black') : choice;
  ui.timeControl = readTimeControl();
  const tc = ui.timeControl;
  ui.clock = tc.kind === 'clock' ? { white: tc.base, black: tc.base, inc: tc.inc, side: null, since: 0 } : null;
  board.set({ orientation: ui.userColor });
  send('ucinewgame');
  clearAnalysis();
  afterChange();
  drawClocks();
  if (current().turn !== ui.userColor) askForMove();
  else {
    setStatus('Your move.');
    startClock();
  }
}

// ---- Settings. ----

const clampThreads = (n) => Math.min(Math.max(1, Math.floor(n) || 1), maxThreads());
const clampHash = (n) => Math.min(Math.max(1, Math.floor(n) || 1), Number($('hash').max) || Infinity);
const clampMultiPv = () => Math.min(Math.max(1, Math.floor(Number($('multipv').value)) || 1), 5);
const reservePvLines = () => $('lines').style.setProperty('--pv-lines', String(multiPvAvailable ? clampMultiPv() : 1));

function applyOption(line) {
  const wasAnalysing = ui.analysing;
  if (searches.length) send('stop');
  send(line);
  if (wasAnalysing) startAnalysis();
}

async function loadSyzygy() {
  $('syzygy-status').textContent = `Loading ${syzygyFiles.length} table files…`;
  await engine.putFiles(SYZYGY_DIR, syzygyFiles);
  applyOption(`setoption name SyzygyPath value ${SYZYGY_DIR}`);
}

// ---- Start-up. ----

// The board measures where it is when drawn, scrolled or resized, and maps every pointer by that.
// Whatever above it changes size (clocks shown, a notice, a header that wraps) moves it without
// any of those, so then it measures again.
function watchBoardPlace() {
  const moved = new ResizeObserver(() => board.state.dom.bounds.clear());
  moved.observe($('board'));
  for (let el = $('board'); el && el !== document.body; el = el.parentElement) {
    for (let above = el.previousElementSibling; above; above = above.previousElementSibling) moved.observe(above);
  }
}

function initialPosition() {
  const match = /^#fen=(.+)$/.exec(location.hash);
  if (!match) return null;
  let text;
  try {
    text = decodeURIComponent(match[1]).replace(/_/g, ' ');
  } catch {
    text = '';
  }
  const read = readFen(text);
  if (read.error) $('fen-error').textContent = `The link's position is not valid: ${read.error}`;
  return read.pos ?? null;
}

function init() {
  $('threads').max = String(maxThreads());
  $('threads-note').textContent = hasThreads()
    ? `This device offers up to ${maxThreads()} threads.`
    : 'Without cross-origin isolation the engine has one thread.';
  $('threads').disabled = !hasThreads();
  board = Chessground($('board'), {
    fen: INITIAL_FEN,
    movable: { free: false, showDests: true, events: { after: onBoardMove } },
    premovable: { enabled: false },
    highlight: { lastMove: true, check: true },
    animation: { enabled: true, duration: 150 },
    draggable: { enabled: true, showGhost: true },
  });
  watchBoardPlace();
  setStart(Chess.default());
  const linked = initialPosition();
  if (linked) {
    setStart(linked);
    ui.mode = 'play';
    setMode('analyse');
  } else {
    ui.timeControl = readTimeControl();
  }
  afterChange();

  document.querySelectorAll('input[name=mode]').forEach((radio) =>
    radio.addEventListener('change', () => setMode(radio.value)));
  $('new-game').addEventListener('click', () => newGame(true));
  $('resign').addEventListener('click', () => {
    if (ui.mode !== 'play' || game.result) return;
    finish({ score: ui.userColor === 'white' ? '0-1' : '1-0', text: `${capital(ui.userColor)} resigns.` });
  });
  $('color').addEventListener('change', () => newGame(true));
  $('time').addEventListener('change', () => newGame(true));
  $('analyse').addEventListener('click', () => (ui.analysing ? stopAnalysis() : startAnalysis()));
  $('promotion').addEventListener('click', (event) => {
    const role = event.target.closest('button')?.dataset.role;
    if (role) choosePromotion(role);
  });
  $('move-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const color = movableColor();
    const move = color ? typedMove($('move-input').value) : undefined;
    if (!color) $('move-error').textContent = 'It is not your move.';
    else if (!move) $('move-error').textContent = `"${$('move-input').value.trim()}" is not a legal move here.`;
    else {
      $('move-error').textContent = '';
      $('move-input').value = '';
      playMove(move);
    }
  });
  $('fen-form').addEventListener('submit', (event) => {
    event.preventDefault();
    loadFenText($('fen-input').value);
  });
  $('copy-link').addEventListener('click', () => {
    const url = `${location.origin}${location.pathname}#fen=${encodeURIComponent(makeFen(current().toSetup()))}`;
    $('link').href = url;
    $('link').textContent = url;
    navigator.clipboard?.writeText(url).catch(() => {});
  });
  $('pgn-export').addEventListener('click', exportPgn);
  $('pgn-import').addEventListener('click', () => importPgn($('pgn').value));
  $('restart').addEventListener('click', restartEngine);
  $('threads').addEventListener('change', () => {
    const n = clampThreads(Number($('threads').value));
    $('threads').value = String(n);
    applyOption(`setoption name Threads value ${n}`);
    if (engineState === 'ready') setStatus(engineSummary(n));
  });
  $('hash').addEventListener('change', () => {
    const n = clampHash(Number($('hash').value));
    $('hash').value = String(n);
    applyOption(`setoption name Hash value ${n}`);
  });
  $('multipv').addEventListener('change', () => {
    $('multipv').value = String(clampMultiPv());
    reservePvLines();
    applyOption(`setoption name MultiPV value ${clampMultiPv()}`);
  });
  $('syzygy').addEventListener('change', async (event) => {
    const files = [...event.target.files];
    syzygyFiles = await Promise.all(files.map(async (f) => ({ name: f.name, data: await f.arrayBuffer() })));
    if (engine && engineState === 'ready') await loadSyzygy();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && ui.pendingPromotion) choosePromotion('cancel');
  });
  window.addEventListener('hashchange', () => {
    const linked = initialPosition();
    if (linked && makeFen(linked.toSetup()) !== makeFen(current().toSetup())) {
      setMode('analyse');
      loadPosition(linked);
    }
  });

  // For tests and for the curious: the page's state, read only.
  window.vexaPage = {
    fen: () => makeFen(current().toSetup()),
    moves: () => game.moves.map((m, i) => engineUci(game.positions[i], m)),
    result: () => game.result,
    engineState: () => engineState,
    busy: () => searches.length > 0,
    userColor: () => ui.userColor,
    engineOptions: () => [...(engine?.options ?? [])],
  };
  startEngine();
}

init();
