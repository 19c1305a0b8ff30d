// The page in headless Chromium, used as a player would: through the board, the buttons and the
// text fields. Screenshots go to build-web/screenshots/.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { Chess, normalizeMove } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { parseSan } from 'chessops/san';
import { kingCastlesTo, makeSquare, parseSquare, parseUci } from 'chessops/util';
import { missing, openPage, screenshotDir, startSites, web, withoutServiceWorkers } from './browser.mjs';
import { versionPattern } from './version.mjs';
import { TONES } from '../page/sound.js';
import { FULL, FULL_LABEL, LEVELS, calibrationNote, levelLabel, strengthCommands } from '../page/levels.js';

const why = missing();
const tables = join(web, '..', '..', 'shared', 'syzygy');
const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const NOT_A_BOARD = 'Not a FEN: its first field must be the board: eight ranks from the eighth down, separated by "/", ' +
  'each of eight squares in letters (KQRBNP for White, kqrbnp for Black) and digits (empty squares).';
let browser;
let site;
let plainSite;

let stopSites;

before(async () => {
  if (why) return;
  ({ site, plainSite, browser, stop: stopSites } = await startSites());
});

// A test that fails half-way leaves its page open; its engine would go on taking the CPU.
const openPages = [];
afterEach(async () => {
  for (const page of openPages.splice(0)) if (!page.isClosed()) await page.close();
});

after(async () => {
  await stopSites?.();
});

async function openReady(path = '', { base = site.url, viewport, prepare } = {}) {
  const opened = await openPage(browser, base + path, viewport, { prepare });
  openPages.push(opened.page);
  await opened.page.waitForFunction(() => window.vexaPage?.engineState() === 'ready', { timeout: 60000 });
  return opened;
}

// A page whose engine worker is a stand-in: SCRIPT defines answer(line), which answers each
// command with out(line); pings and isready are answered here.
async function openStandIn(script, viewport = { width: 1200, height: 900 }, { beforeLoad } = {}) {
  const body = `
    const out = (line) => postMessage({ type: 'line', line });
    ${script}
    onmessage = ({ data }) => {
      if (data.type === 'ping') return postMessage({ type: 'pong', id: data.id });
      const line = data.line ?? '';
      if (line === 'isready') out('readyok');
      else answer(line);
    };
    postMessage({ type: 'ready' });`;
  const page = await browser.newPage();
  openPages.push(page);
  await page.setViewport(viewport);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (!request.url().endsWith('/engine-worker.js')) return request.continue();
    return request.respond({
      status: 200,
      contentType: 'text/javascript',
      headers: { 'Cross-Origin-Embedder-Policy': 'require-corp', 'Cross-Origin-Resource-Policy': 'same-origin' },
      body,
    });
  });
  await page.goto(site.url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.vexaPage?.engineState() === 'ready', { timeout: 20000 });
  return page;
}

// Clears a text field and types TEXT into it from the keyboard, then Enter.
async function typeIn(page, selector, text) {
  await page.$eval(selector, (e) => (e.value = ''));
  await page.type(selector, text);
  await page.keyboard.press('Enter');
}

// The centre of a square on the screen, for the board's orientation.
async function squarePoint(page, square) {
  const box = await (await page.$('#board cg-board')).boundingBox();
  const white = !(await page.$eval('#board', (e) => e.classList.contains('orientation-black')));
  const s = parseSquare(square);
  const file = s & 7;
  const rank = s >> 3;
  const size = box.width / 8;
  const col = white ? file : 7 - file;
  const row = white ? 7 - rank : rank;
  return { x: box.x + (col + 0.5) * size, y: box.y + (row + 0.5) * size };
}

async function clickMove(page, from, to) {
  for (const square of [from, to]) {
    const { x, y } = await squarePoint(page, square);
    await page.mouse.click(x, y);
  }
}

async function dragMove(page, from, to) {
  const a = await squarePoint(page, from);
  const b = await squarePoint(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
}

// A screenshot at a phone's size in a test that runs on a wide screen: the window narrowed to a
// phone's (not emulating one, which would reload the page), shot, and widened again.
// SHOW, a selector, is scrolled to the screen's foot, with the board above it where it fits.
async function phoneShot(page, shot, show) {
  await page.setViewport({ width: PHONE.width, height: PHONE.height, deviceScaleFactor: 2 });
  if (show) await page.$eval(show, (e) => e.scrollIntoView({ block: 'end' }));
  else await page.evaluate(() => window.scrollTo(0, 0));
  await new Promise((r) => setTimeout(r, 300)); // the board redrawn at its new size
  await page.screenshot({ path: join(screenshotDir, shot) });
  await page.setViewport({ width: 1280, height: 800 });
}

const pageFen = (page) => page.evaluate(() => window.vexaPage.fen());
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

function position(fen) {
  return Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
}

// A small deterministic generator, so that a failing game can be replayed.
function generator(seed) {
  let x = seed;
  return () => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x / 2147483648;
  };
}

// All legal moves of a position as [from, to, promotion] in board squares; castling as the
// king's two-square move, which the board takes as well.
function legalMoves(pos) {
  const moves = [];
  for (const [from, dests] of pos.allDests()) {
    for (const to of dests) {
      const piece = pos.board.get(from);
      const target = pos.board.get(to);
      if (piece.role === 'king' && target?.color === piece.color) continue; // castling is listed again below
      const promotes = piece.role === 'pawn' && (to >> 3 === 7 || to >> 3 === 0);
      moves.push([makeSquare(from), makeSquare(to), promotes]);
    }
  }
  for (const [from, dests] of pos.allDests()) {
    const piece = pos.board.get(from);
    if (piece.role !== 'king') continue;
    for (const to of dests) {
      if (pos.board.get(to)?.color !== piece.color) continue;
      const kingTo = kingCastlesTo(piece.color, to > from ? 'h' : 'a');
      moves.push([makeSquare(from), makeSquare(kingTo), false]);
    }
  }
  return moves;
}

describe('the page', { skip: why || false }, () => {
  test('loads with no console error, cross-origin isolated, with the engine named', async () => {
    const { page, errors } = await openReady();
    assert.equal(await page.evaluate(() => crossOriginIsolated), true);
    assert.match(await text(page, '#status'), new RegExp(`^Vexa ${versionPattern} wasm · 1 thread$`));
    assert.equal(await page.$eval('#notice', (e) => e.hidden), true);
    assert.deepEqual(errors, []);
  });

  test('a whole game against Vexa through the board ends in a result', { timeout: 600000 }, async () => {
    const { page, errors } = await openReady();
    await page.select('#time', 'move:200');
    const random = generator(7);
    let plies = 0;
    for (;;) {
      await page.waitForFunction(() => {
        const p = window.vexaPage;
        return p.result() !== null || (!p.busy() && p.fen().split(' ')[1] === p.userColor()[0]);
      }, { timeout: 30000 });
      if (await page.evaluate(() => window.vexaPage.result() !== null)) break;
      const before = await pageFen(page);
      const moves = legalMoves(position(before));
      const [from, to, promotes] = moves[Math.floor(random() * moves.length)];
      await clickMove(page, from, to);
      if (promotes) {
        await page.waitForSelector('#promotion:not([hidden])');
        await page.click('#promotion button[data-role=queen]');
      }
      await page.waitForFunction((fen) => window.vexaPage.fen() !== fen, { timeout: 10000 }, before);
      plies++;
      assert.ok(plies < 400, 'the game did not end');
    }
    const result = await page.evaluate(() => window.vexaPage.result());
    assert.match(result.score, /^(1-0|0-1|1\/2-1\/2)$/);
    assert.match(await text(page, '#result'), /^(1-0|0-1|½-½) · \S/);
    // The move list is the game: its moves replay from the start to the final position.
    const played = await page.evaluate(() => window.vexaPage.moves());
    const replay = Chess.default();
    for (const uci of played) {
      const move = normalizeMove(replay, parseUci(uci));
      assert.ok(replay.isLegal(move), uci);
      replay.play(move);
    }
    assert.equal(makeFen(replay.toSetup()), await pageFen(page));
    const listed = await page.$$eval('#moves li', (items) => items.map((i) => i.textContent).join(' '));
    assert.equal(listed.split(' ').filter(Boolean).length, played.length);
    if (result.text.includes('mates')) assert.ok(replay.isCheckmate());
    await new Promise((r) => setTimeout(r, 300)); // the last move's slide ends
    await page.screenshot({ path: join(screenshotDir, 'game.png') });
    assert.deepEqual(errors, []);
  });

  test('an analysis is started and stopped', { timeout: 120000 }, async () => {
    const { page, errors } = await openReady();
    await page.click('input[name=mode][value=analyse]');
    await page.click('#analyse');
    await page.waitForFunction(() => Number(document.getElementById('depth').textContent) >= 10, { timeout: 60000 });
    assert.equal(await text(page, '#analyse'), 'Stop analysis');
    // The number of lines is offered only by an engine that declares MultiPV.
    const declares = await page.evaluate(() => window.vexaPage.engineOptions().includes('MultiPV'));
    assert.equal(await page.$eval('#multipv-label', (e) => e.hidden), !declares);
    assert.match(await text(page, '#score'), /^([+-]?\d+\.\d\d|#-?\d+)$/);
    assert.match(await text(page, '#nps'), /^\d+(\.\d+)? [kM]? ?nodes\/s$/);
    // Vexa gives the chances of a win, a draw and a loss, from White's side as the score.
    assert.match(await text(page, '#wdl'), /^White \d+% · draw \d+% · Black \d+%$/);
    const pv = await text(page, '#lines li');
    assert.match(pv, /^\S+ \d+\/\d+\/\d+ {2}1\. [NBRQK]?[a-h]?[1-8]?x?[a-h][1-8]/);
    const width = await page.$eval('#evalfill', (e) => parseFloat(e.style.width));
    assert.ok(width > 0 && width < 100, `bar at ${width}%`);
    await page.screenshot({ path: join(screenshotDir, 'analysis.png') });
    await page.click('#analyse');
    await page.waitForFunction(() => !window.vexaPage.busy(), { timeout: 5000 });
    const depth = await text(page, '#depth');
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await text(page, '#depth'), depth, 'the analysis went on after stop');
    assert.equal(await text(page, '#analyse'), 'Start analysis');
    assert.deepEqual(errors, []);
  });

  test('with an engine that offers MultiPV, the lines asked for are shown, each in SAN', async () => {
    // A stand-in for the engine's worker that declares MultiPV and answers a search with one
    // info line for each line asked for.
    const page = await openStandIn(`
      let lines = 1;
      const firsts = ['e2e4', 'd2d4', 'g1f3', 'c2c4'];
      function answer(line) {
        if (line === 'uci') ['id name Stand-in', 'option name MultiPV type spin default 1 min 1 max 500', 'uciok'].forEach(out);
        else if (line.startsWith('setoption name MultiPV value ')) lines = Number(line.split(' ')[4]);
        else if (line.startsWith('go')) {
          for (let i = 1; i <= lines; i++) out('info depth 9 seldepth 12 multipv ' + i + ' score cp ' + (40 - 10 * i) + ' nodes 90000 time 100 pv ' + firsts[i - 1] + ' e7e5');
        } else if (line === 'stop') out('bestmove e2e4');
      }`);
    await page.click('input[name=mode][value=analyse]');
    assert.equal(await page.$eval('#multipv-label', (e) => e.hidden), false);
    await page.$eval('#multipv', (e) => (e.value = ''));
    await page.type('#multipv', '3');
    await page.keyboard.press('Tab');
    const reserved = await page.$eval('#lines', (e) => e.getBoundingClientRect().height);
    await page.click('#analyse');
    await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3, { timeout: 5000 });
    assert.equal(await page.$eval('#lines', (e) => e.getBoundingClientRect().height), reserved);
    assert.deepEqual(await page.$$eval('#lines li', (items) => items.map((i) => i.textContent)), [
      '+0.30  1. e4 e5', '+0.20  1. d4 e5', '+0.10  1. Nf3 e5',
    ]);
    // An engine without UCI_ShowWDL: no chances, nor room for them.
    assert.equal(await page.$eval('#wdl', (e) => e.hidden), true);
    assert.equal(await text(page, '#nps'), '900.0 k nodes/s');
  });

  for (const c of [
    { name: 'a wide screen', viewport: { width: 1280, height: 800 }, shot: 'analysis-lines.png', played: 'analysis-line-played.png' },
    { name: 'a phone', viewport: PHONE, shot: 'analysis-lines-phone.png', played: 'analysis-line-played-phone.png' },
  ]) {
    test(`on ${c.name}, each engine line has its arrow, the best strongest, and a click on a line's third move plays the line up to it`, async () => {
      const page = await openStandIn(`
        let lines = 1;
        let start = true;
        const pvs = ['e2e4 e7e5 g1f3 b8c6', 'd2d4 d7d5 c2c4 e7e6', 'g1f3 g8f6 c2c4 e7e6'];
        function answer(line) {
          if (line === 'uci') ['id name Stand-in', 'option name MultiPV type spin default 1 min 1 max 500', 'uciok'].forEach(out);
          else if (line.startsWith('setoption name MultiPV value ')) lines = Number(line.split(' ')[4]);
          else if (line.startsWith('position')) start = line === 'position startpos';
          else if (line.startsWith('go')) {
            for (let i = 1; i <= lines; i++) out('info depth 9 seldepth 12 multipv ' + i + ' score cp ' + (40 - 10 * i) + ' nodes 90000 time 100 pv ' + (start ? pvs[i - 1] : 'e7e6'));
          } else if (line === 'stop') out('bestmove e2e4');
        }`, c.viewport);
      await page.click('input[name=mode][value=analyse]');
      await page.$eval('#multipv', (e) => (e.value = ''));
      await page.type('#multipv', '3');
      await page.keyboard.press('Tab');
      await page.click('#analyse');
      await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3, { timeout: 5000 });
      // Three arrows, one from each line's first move; the best line's is the most opaque.
      await page.waitForFunction(() => document.querySelectorAll('#board svg.cg-shapes line').length === 3, { timeout: 5000 });
      const opacities = await page.$$eval('#board svg.cg-shapes line', (ls) => ls.map((l) => Number(l.getAttribute('opacity'))));
      const best = Math.max(...opacities);
      assert.equal(opacities.filter((o) => o === best).length, 1, String(opacities));
      assert.ok(opacities.every((o) => o > 0), String(opacities));
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: join(screenshotDir, c.shot) });
      const third = await page.$$eval('#lines li', (items) => [...items[1].querySelectorAll('.pv-move')].map((m) => m.textContent));
      assert.deepEqual(third, ['d4', 'd5', 'c4', 'e6']);
      await page.click('#lines li:nth-child(2) .pv-move[data-ply="2"]');
      await page.waitForFunction(() => window.vexaPage.moves().length === 3, { timeout: 5000 });
      assert.equal(await pageFen(page), 'rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq - 0 2');
      assert.deepEqual(await page.$$eval('#moves .move', (ms) => ms.map((m) => m.textContent)), ['d4', 'd5', 'c4']);
      const pieces = await page.$$eval('#board cg-board piece', (ps) => ps.length);
      assert.equal(pieces, 32);
      // The analysis goes on from there, its line in SAN for Black.
      await page.waitForFunction(() => document.querySelector('#lines li')?.textContent === '-0.30  2… e6', { timeout: 5000 });
      await new Promise((r) => setTimeout(r, 300)); // the line's moves end their slide
      // The moves played, in the list below the lines.
      await page.$eval('#moves', (e) => e.scrollIntoView({ block: 'nearest' }));
      await page.screenshot({ path: join(screenshotDir, c.played) });
    });
  }

  test('moves make no sound until the setting is switched on; then each makes its own, and the setting is remembered', async () => {
    // The Web Audio API stood in for at the page's boundary: each tone's frequency is recorded.
    const page = await openStandIn(`
      function answer(line) {
        if (line === 'uci') ['id name Stand-in', 'uciok'].forEach(out);
        else if (line.startsWith('go')) out('bestmove e7e5');
        else if (line === 'stop') out('bestmove 0000');
      }`, { width: 1280, height: 800 }, {
      beforeLoad: () => {
        window.tones = [];
        window.AudioContext = class {
          constructor() { this.currentTime = 0; this.destination = {}; }
          createGain() { return { gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect: (n) => n }; }
          createOscillator() {
            return { frequency: { setValueAtTime: (f) => window.tones.push(f) }, connect: (n) => n, start() {}, stop() {} };
          }
        };
      },
    });
    const tonesOf = (...kinds) => kinds.flatMap((k) => TONES[k].map(([f]) => f));
    assert.equal(await page.$eval('#sound', (e) => e.checked), false);
    await clickMove(page, 'e2', 'e4');
    await page.waitForFunction(() => window.vexaPage.moves().length === 2, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => window.tones), [], 'a sound while off');
    await page.click('#settings summary');
    await page.click('#sound');
    await page.screenshot({ path: join(screenshotDir, 'sound-setting.png') });
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.vexaPage?.engineState() === 'ready', { timeout: 20000 });
    assert.equal(await page.$eval('#sound', (e) => e.checked), true, 'the setting was not remembered');
    // A game against the stand-in: the player's move and the engine's reply.
    await clickMove(page, 'e2', 'e4');
    await page.waitForFunction(() => window.vexaPage.moves().length === 2, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => window.tones), tonesOf('move', 'move'));
    // In analysis: quiet moves, a check, a capture that checks, a capture.
    await page.click('input[name=mode][value=analyse]');
    await typeIn(page, '#fen-input', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
    await page.evaluate(() => (window.tones = []));
    for (const san of ['e4', 'f6', 'Qh5+', 'g6', 'Qxg6+', 'hxg6']) await typeIn(page, '#move-input', san);
    assert.deepEqual(await page.evaluate(() => window.vexaPage.moves().length), 6);
    assert.deepEqual(await page.evaluate(() => window.tones), tonesOf('move', 'move', 'check', 'move', 'check', 'capture'));
    await page.evaluate(() => localStorage.removeItem('vexa.sound'));
  });

  for (const c of [
    { name: 'a wide screen', viewport: { width: 1280, height: 800 }, shot: 'opening.png' },
    { name: 'a phone', viewport: PHONE, shot: 'opening-phone.png' },
  ]) {
    test(`on ${c.name}, the opening's name is shown in a game and in analysis, more precise as the moves go on, and kept out of the book`, async () => {
      const page = await openStandIn(`
        function answer(line) {
          if (line === 'uci') ['id name Stand-in', 'uciok'].forEach(out);
          else if (line.startsWith('go')) out('bestmove c7c5');
          else if (line === 'stop') out('bestmove 0000');
        }`, c.viewport);
      const opening = (name) => page.waitForFunction((n) => document.getElementById('opening').textContent === n, { timeout: 10000 }, name);
      await clickMove(page, 'e2', 'e4');
      await opening('B20 Sicilian Defense');
      await page.$eval('#opening', (e) => e.scrollIntoView({ block: 'center' }));
      await new Promise((r) => setTimeout(r, 300)); // the reply's animation ends
      await page.screenshot({ path: join(screenshotDir, c.shot) });
      await page.click('input[name=mode][value=analyse]');
      await typeIn(page, '#move-input', 'Nf3');
      await opening('B27 Sicilian Defense');
      await typeIn(page, '#move-input', 'd6');
      await opening('B50 Sicilian Defense: Modern Variations');
      for (const san of ['Rg1', 'Na6']) await typeIn(page, '#move-input', san);
      assert.equal(await page.evaluate(() => window.vexaPage.moves().length), 6);
      assert.equal(await text(page, '#opening'), 'B50 Sicilian Defense: Modern Variations');
      // Back at the start, no opening.
      await page.click('#nav-start');
      await opening('');
    });
  }

  test('a Chess960 game from a given start: its number shown, the engine in Chess960 mode, and castling both ways by the king onto its rook or two squares towards it', async () => {
    // A stand-in that declares UCI_Chess960 and answers with Black's pawn moves in turn, but
    // only once it is in Chess960 mode and is sent the game's start as a FEN.
    const page = await openStandIn(`
      const replies = ['a7a6', 'h7h6', 'b7b6', 'g7g6'];
      let plies = 0;
      let chess960 = false;
      let fen = false;
      function answer(line) {
        if (line === 'uci') ['id name Stand-in', 'option name UCI_Chess960 type check default false', 'uciok'].forEach(out);
        else if (line.startsWith('setoption name UCI_Chess960 value ')) chess960 = line.endsWith(' true');
        else if (line.startsWith('position')) {
          fen = line.startsWith('position fen ');
          plies = line.includes(' moves ') ? line.split(' moves ')[1].split(' ').length : 0;
        } else if (line.startsWith('go')) out('bestmove ' + (chess960 && fen ? replies[(plies - 1) / 2] : '0000'));
      }`, { width: 1280, height: 800 });
    const fen = () => page.evaluate(() => window.vexaPage.fen());
    for (const c of [
      // RKNNBBQR: the knights leave c1 and d1, and the king goes onto a1's rook: Kc1, Rd1.
      { n: 746, rank: 'RKNNBBQR', moves: [['c1', 'b3'], ['d1', 'e3']], castle: ['b1', 'a1'], after: '2KR', uci: 'b1a1' },
      // RNNKBBQR: the knights leave b1 and c1, and the king is dragged two squares to b1: Kc1, Rd1.
      { n: 458, rank: 'RNNKBBQR', moves: [['b1', 'c3'], ['c1', 'b3']], castle: ['d1', 'b1'], drag: true, after: '2KR', uci: 'd1a1' },
      // BBQNRNKR, whose game is exported below: the knight leaves f1, and the king goes onto h1's rook: Kg1, Rf1.
      { n: 96, rank: 'BBQNRNKR', moves: [['f1', 'g3']], castle: ['g1', 'h1'], after: 'RK1', uci: 'g1h1' },
    ]) {
      await typeIn(page, '#chess960-number', String(c.n));
      await page.click('#new-960');
      assert.equal(await text(page, '#variant'), `Chess960 · start ${c.n}`);
      assert.equal((await fen()).split('/')[7].split(' ')[0], c.rank);
      for (const [from, to] of c.moves) {
        const plies = await page.evaluate(() => window.vexaPage.moves().length);
        await clickMove(page, from, to);
        await page.waitForFunction((p) => window.vexaPage.moves().length === p + 2, { timeout: 5000 }, plies);
      }
      const plies = await page.evaluate(() => window.vexaPage.moves().length);
      if (c.drag) {
        // The king picked up shows the square two files off among its moves.
        const { x, y } = await squarePoint(page, c.castle[0]);
        await page.mouse.click(x, y);
        const target = await squarePoint(page, c.castle[1]);
        const hints = await page.$$eval('#board square.move-dest', (els) => els.map((e) => {
          const r = e.getBoundingClientRect();
          return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
        }));
        assert.ok(hints.some((h) => Math.hypot(h.x - target.x, h.y - target.y) < 2), `${c.n}: a hint on ${c.castle[1]}`);
        await dragMove(page, ...c.castle);
      } else await clickMove(page, ...c.castle);
      await page.waitForFunction((p) => window.vexaPage.moves().length >= p + 1, { timeout: 5000 }, plies);
      const rank1 = (await fen()).split(' ')[0].split('/')[7];
      assert.ok(rank1.includes(c.after), `${c.n}: ${rank1}`);
      assert.equal((await page.evaluate(() => window.vexaPage.moves()))[plies], c.uci, 'the engine is sent king takes rook');
      assert.match(await page.$eval('#moves', (e) => e.textContent), /O-O/);
      if (c.n === 746) await page.screenshot({ path: join(screenshotDir, 'chess960.png') });
    }
    await page.setViewport({ width: PHONE.width, height: PHONE.height, deviceScaleFactor: 2 });
    await page.$eval('#chess960-controls', (e) => e.scrollIntoView({ block: 'end' }));
    await page.screenshot({ path: join(screenshotDir, 'chess960-phone.png') });
    // The PGN names the variant and the start, and comes in again as the same Chess960 game.
    await page.click('#pgn-export');
    const pgn = await page.$eval('#pgn', (e) => e.value);
    assert.match(pgn, /\[Variant "Chess960"\]/);
    assert.match(pgn, /\[FEN "bbqnrnkr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/BBQNRNKR w KQkq - 0 1"\]/);
    assert.match(pgn, /O-O/);
    const moves = await page.evaluate(() => window.vexaPage.moves());
    await typeIn(page, '#chess960-number', '518');
    await page.click('#new-960');
    await page.$eval('#pgn', (e, text) => (e.value = text), pgn);
    await page.click('#pgn-import');
    await page.waitForFunction((n) => window.vexaPage.moves().length === n, { timeout: 5000 }, moves.length);
    assert.deepEqual(await page.evaluate(() => window.vexaPage.moves()), moves);
    assert.equal(await page.$eval('#pgn-error', (e) => e.textContent), '');
  });

  for (const c of [
    { name: 'the lowest level', level: 'lowest', time: 'move:10000' },
    { name: 'full strength', level: 'full', time: 'move:200' },
  ]) {
    test(`at ${c.name}, the engine is told so before the game, Vexa answers five moves made on the board with legal moves, the PGN states its strength, and its review and analysis are at full strength`, { timeout: 120000 }, async () => {
      // Every line the page sends the engine's worker is recorded.
      const page = await browser.newPage();
      openPages.push(page);
      await page.setViewport({ width: 1280, height: 800 });
      await page.evaluateOnNewDocument(() => {
        window.sent = [];
        const post = Worker.prototype.postMessage;
        Worker.prototype.postMessage = function (message, ...rest) {
          if (message?.type === 'line') window.sent.push(message.line);
          return post.call(this, message, ...rest);
        };
      });
      await page.goto(site.url, { waitUntil: 'load' });
      await page.waitForFunction(() => window.vexaPage?.engineState() === 'ready', { timeout: 60000 });
      const offered = await page.$$eval('#strength option', (os) => os.map((o) => [o.value, o.textContent]));
      assert.deepEqual(offered[0], [FULL, FULL_LABEL]);
      assert.ok(offered.length > 1, 'no level offered');
      for (const [value, label] of offered.slice(1)) {
        assert.ok(LEVELS.includes(Number(value)), value);
        assert.equal(label, levelLabel(Number(value)));
      }
      const elo = c.level === 'lowest' ? Number(offered[1][0]) : null;
      await page.select('#time', c.time);
      await page.select('#strength', elo === null ? FULL : String(elo));
      const sent = () => page.evaluate(() => window.sent.splice(0));
      const start = await sent();
      const gameStart = start.lastIndexOf('ucinewgame');
      assert.ok(gameStart >= 0, 'no new game');
      const random = generator(c.level === 'lowest' ? 11 : 12);
      const waits = [];
      for (let i = 0; i < 5; i++) {
        await page.waitForFunction(() => !window.vexaPage.busy() && window.vexaPage.fen().split(' ')[1] === 'w', { timeout: 30000 });
        const moves = legalMoves(position(await pageFen(page)));
        const [from, to] = moves[Math.floor(random() * moves.length)];
        await clickMove(page, from, to);
        const asked = Date.now();
        await page.waitForFunction((n) => window.vexaPage.moves().length === n, { timeout: 30000 }, 2 * i + 2);
        waits.push(Date.now() - asked);
      }
      // Vexa's replies are legal moves of the game.
      const replay = Chess.default();
      for (const uci of await page.evaluate(() => window.vexaPage.moves())) {
        const move = parseUci(uci);
        assert.ok(replay.isLegal(move), `${uci} in ${makeFen(replay.toSetup())}`);
        replay.play(move);
      }
      // The engine was told the strength before the game's first search, and nothing else of it.
      const lines = start.slice(gameStart).concat(await sent());
      const strength = lines.filter((l) => /^setoption name UCI_(LimitStrength|Elo) /.test(l));
      const expected = strengthCommands(elo, new Set(['UCI_LimitStrength', 'UCI_Elo']));
      assert.deepEqual(strength, expected);
      assert.ok(lines.indexOf(expected.at(-1)) < lines.findIndex((l) => l.startsWith('go ')), 'the strength came after a search');
      // A level stops at its node budget, long before the time each move may take.
      if (elo !== null) assert.ok(Math.max(...waits) < 5000, `replies took ${waits} ms of 10000`);
      // A level's note says how it was rated; the picker and the note fit a wide screen and a phone.
      assert.equal(await page.$eval('#strength-note', (e) => (e.hidden ? null : e.textContent)), elo === null ? null : calibrationNote());
      for (const [viewport, shot] of [[{ width: 1280, height: 800 }, 'play-level.png'], [{ ...PHONE, isMobile: false, hasTouch: false }, 'play-level-phone.png']]) {
        await page.setViewport(viewport);
        await page.$eval('#strength', (e) => e.scrollIntoView({ block: 'center' }));
        await new Promise((r) => setTimeout(r, 300)); // the last reply's animation ends
        const fits = await page.evaluate(() => ['strength-label', 'strength-note', 'new-game'].map((id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return r.width === 0 || (r.left >= 0 && r.right <= document.documentElement.clientWidth);
        }).concat(document.documentElement.scrollWidth <= document.documentElement.clientWidth, (() => {
          // The picker is shown whole: as wide as a copy of it left to its own width.
          const select = document.getElementById('strength');
          const free = Object.assign(select.cloneNode(true), { style: 'position: absolute; left: 0; width: auto; flex: none' });
          document.body.append(free);
          const whole = free.getBoundingClientRect().width;
          free.remove();
          return select.getBoundingClientRect().width >= whole - 0.5;
        })()));
        assert.deepEqual(fits, [true, true, true, true, true], `${viewport.width}: the picker or its note off screen or cut`);
        if (elo !== null) await page.screenshot({ path: join(screenshotDir, shot) });
      }
      await page.setViewport({ width: 1280, height: 800 });
      // The PGN names Vexa with its level and rating, or just Vexa, and is read in again.
      await page.click('#pgn-export');
      const pgn = await page.$eval('#pgn', (e) => e.value);
      const headers = parsePgn(pgn)[0].headers;
      assert.equal(headers.get('White'), 'You');
      assert.equal(headers.get('Black'), elo === null ? 'Vexa' : `Vexa (level ${elo})`);
      assert.equal(headers.get('BlackElo'), elo === null ? undefined : String(elo));
      assert.equal(headers.get('WhiteElo'), undefined);
      const played = await page.evaluate(() => window.vexaPage.moves());
      await page.click('#pgn-import');
      await page.waitForFunction(() => document.querySelector('input[name=mode][value=analyse]').checked, { timeout: 5000 });
      assert.deepEqual(await page.evaluate(() => window.vexaPage.moves()), played);
      assert.equal(await text(page, '#pgn-error'), '');
      // Its review and its analysis run at full strength: a level is turned off before the first.
      await sent();
      await page.click('#review');
      await page.waitForFunction(() => window.sent.some((l) => l.startsWith('go ')), { timeout: 15000 });
      await page.click('#review');
      await page.click('#analyse');
      // The analysis waits for the stopped review's answer, which a busy machine may hold back.
      await page.waitForFunction(() => window.sent.includes('go infinite'), { timeout: 15000 });
      const studied = await sent();
      assert.deepEqual(studied.filter((l) => /^setoption name UCI_(LimitStrength|Elo) /.test(l)),
        elo === null ? [] : ['setoption name UCI_LimitStrength value false']);
      assert.ok(studied.findIndex((l) => l.startsWith('setoption name UCI_LimitStrength')) < studied.findIndex((l) => l.startsWith('go ')),
        'the review searched at the level');
      await page.click('#analyse');
      // The strength picked is kept for the next visit.
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => window.vexaPage?.engineState() === 'ready', { timeout: 60000 });
      assert.equal(await page.$eval('#strength', (e) => e.value), elo === null ? FULL : String(elo));
      await page.evaluate(() => localStorage.removeItem('vexa.strength'));
    });
  }

  test('a line that only bounds the score keeps the last exact line, and its score is shown as a bound', async () => {
    // A stand-in that answers each search with an exact line and then a deeper bound, as a search
    // does when a move fails high or low. Scores are the side to move's.
    const page = await openStandIn(`
      let black = false;
      const searches = {
        white: ['score cp 30 nodes 90000 time 100 pv e2e4 e7e5 g1f3', 'score cp 65 lowerbound nodes 120000 time 130 pv e2e4'],
        black: ['score cp 20 nodes 90000 time 100 pv e7e5 g1f3', 'score cp 40 lowerbound nodes 120000 time 130 pv e7e5'],
      };
      function answer(line) {
        if (line === 'uci') ['id name Stand-in', 'uciok'].forEach(out);
        else if (line.startsWith('position')) black = line.endsWith(' e2e4');
        else if (line.startsWith('go')) searches[black ? 'black' : 'white'].forEach((l, i) => out('info depth ' + (10 + i) + ' seldepth 15 ' + l));
        else if (line === 'stop') out('bestmove ' + (black ? 'e7e5' : 'e2e4'));
      }`, { width: 1280, height: 800 });
    await page.click('input[name=mode][value=analyse]');
    // From White's side: a lower bound for White is "at least", one for Black "at most".
    for (const [move, score, lines] of [
      [null, '≥ +0.65', ['+0.30  1. e4 e5 2. Nf3']],
      ['e4', '≤ -0.40', ['-0.20  1… e5 2. Nf3']],
    ]) {
      if (move) await typeIn(page, '#move-input', move);
      else await page.click('#analyse');
      await page.waitForFunction(() => document.getElementById('depth').textContent === '11', { timeout: 5000 });
      assert.equal(await text(page, '#score'), score, move);
      assert.deepEqual(await page.$$eval('#lines li', (items) => items.map((i) => i.textContent)), lines, move);
    }
    await page.screenshot({ path: join(screenshotDir, 'analysis-bound.png') });
  });

  test('a pasted FEN is set up, and the PGN exported replays to the position reached', async () => {
    const { page, errors } = await openReady();
    const fen = 'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4';
    await page.click('input[name=mode][value=analyse]');
    await page.$eval('#fen-input', (e) => (e.value = ''));
    await page.type('#fen-input', fen);
    await page.keyboard.press('Enter');
    assert.equal(await pageFen(page), fen);
    assert.equal(await text(page, '#fen-error'), '');
    await page.type('#move-input', 'Qxf7#');
    await page.keyboard.press('Enter');
    assert.match(await text(page, '#result'), /^1-0 · White mates\.$/);
    await page.click('#pgn-export');
    const pgn = await page.$eval('#pgn', (e) => e.value);
    const [game] = parsePgn(pgn);
    assert.equal(game.headers.get('FEN'), fen);
    assert.equal(game.headers.get('Result'), '1-0');
    const pos = startingPosition(game.headers).unwrap();
    for (const node of game.moves.mainline()) pos.play(parseSan(pos, node.san));
    assert.equal(makeFen(pos.toSetup()), await pageFen(page));
    assert.ok(pos.isCheckmate());
    assert.equal(await page.$eval('#pgn-download', (e) => e.hidden), false);
    assert.deepEqual(errors, []);
  });

  test('a pawn that reaches the last rank asks for its piece, and a cancel takes the move back', async () => {
    const fen = '4k3/1P6/8/8/8/8/8/4K3 w - - 0 1';
    const { page, errors } = await openReady(`#fen=${encodeURIComponent(fen)}`);
    await dragMove(page, 'b7', 'b8');
    await page.waitForSelector('#promotion:not([hidden])');
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#promotion', (e) => e.hidden), true);
    assert.equal(await pageFen(page), fen);
    await clickMove(page, 'b7', 'b8');
    await page.waitForSelector('#promotion:not([hidden])');
    await page.click('#promotion button[data-role=knight]');
    assert.deepEqual(await page.evaluate(() => window.vexaPage.moves()), ['b7b8n']);
    assert.equal(await text(page, '#moves li'), 'b8=N');
    assert.deepEqual(errors, []);
  });

  test('a PGN loaded is replayed on the board; one with an illegal move is refused whole', async () => {
    const { page, errors } = await openReady();
    const load = async (pgn) => {
      await page.$eval('#pgn', (e, value) => (e.value = value), pgn);
      await page.click('#pgn-import');
    };
    await load('[Event "Casual"]\n[Result "1-0"]\n\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n');
    assert.equal(await pageFen(page), 'r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4');
    assert.match(await text(page, '#result'), /^1-0 · White mates\.$/);
    assert.equal(await text(page, '#pgn-error'), '');
    // A result the board does not show (a draw agreed, a resignation) comes from the Result header, is exported
    // again, and holds only for the game as loaded.
    await load('[Event "Casual"]\n[Result "1/2-1/2"]\n\n1. d4 d5 1/2-1/2\n');
    assert.equal(await text(page, '#result'), '½-½ · Drawn (the PGN\'s result).');
    await load('[Event "Casual"]\n[Result "0-1"]\n\n1. e4 e5 2. Ke2 0-1\n');
    assert.equal(await text(page, '#result'), '0-1 · Black wins (the PGN\'s result).');
    await page.click('#pgn-export');
    assert.equal(parsePgn(await page.$eval('#pgn', (e) => e.value))[0].headers.get('Result'), '0-1');
    await typeIn(page, '#move-input', 'Nf6');
    assert.equal(await text(page, '#result'), '');
    const kept = await pageFen(page);
    for (const [bad, message] of [
      ['1. e4 e5 2. Ke3 Nc6', /^Move 3 \(Ke3\) is not legal there; nothing was loaded\.$/],
      ['[FEN "8/8/8 w - - 0 1"]\n\n1. e4', /^The PGN's starting position is not valid: its first field must be the board: /],
      ['[Variant "Atomic"]\n\n1. e4', /^The PGN's starting position is not valid: it is a variant, and this page plays standard chess only\.$/],
      ['[Variant "Fog of war"]\n\n1. e4', /^The PGN's starting position is not valid: it is a variant, and this page plays standard chess only\.$/],
      ['', /^No game found in the PGN\.$/],
    ]) {
      await load(bad);
      assert.match(await text(page, '#pgn-error'), message, bad);
      assert.equal(await pageFen(page), kept, bad);
    }
    assert.deepEqual(errors, []);
  });

  test('a link with #fen= opens that position for analysis', async () => {
    const fen = '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1';
    const { page, errors } = await openReady(`#fen=${encodeURIComponent(fen)}`);
    assert.equal(await pageFen(page), fen);
    assert.equal(await page.$eval('input[name=mode][value=analyse]', (e) => e.checked), true);
    await page.click('#copy-link');
    assert.equal(await page.$eval('#link', (e) => e.href), `${site.url}#fen=${encodeURIComponent(fen)}`);
    assert.deepEqual(errors, []);
  });

  test('moves typed from the keyboard are played, and the engine answers', async () => {
    const { page, errors } = await openReady();
    await page.focus('#move-input');
    for (const word of ['e9', 'Ke2', 'Nf3x']) {
      await page.$eval('#move-input', (e) => (e.value = ''));
      await page.type('#move-input', word);
      await page.keyboard.press('Enter');
      assert.match(await text(page, '#move-error'), /is not a legal move here\.$/, word);
    }
    await page.$eval('#move-input', (e) => (e.value = ''));
    await page.type('#move-input', 'e4');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.vexaPage.moves().length === 2, { timeout: 10000 });
    assert.equal((await page.evaluate(() => window.vexaPage.moves()))[0], 'e2e4');
    assert.equal(await text(page, '#move-error'), '');
    assert.deepEqual(errors, []);
  });

  test('the clocks start with the first move of the game, not before', async () => {
    const { page, errors } = await openReady();
    await page.select('#time', 'clock:180:2');
    assert.deepEqual(await page.$$eval('.clock', (clocks) => clocks.map((c) => [c.textContent, c.classList.contains('running')])),
      [['Black 3:00', false], ['White 3:00', false]]);
    await typeIn(page, '#move-input', 'e4');
    // White's first move took none of White's time; the increment came on top; Black's runs.
    assert.equal(await text(page, '#clock-bottom'), 'White 3:02');
    assert.equal(await page.$eval('#clock-top', (e) => e.classList.contains('running')), true);
    assert.deepEqual(errors, []);
  });

  test('a message about a position or a game that is gone is cleared', async () => {
    const { page, errors } = await openReady();
    const mateIn1 = 'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4';
    const mate = async () => {
      await typeIn(page, '#fen-input', mateIn1);
      await typeIn(page, '#move-input', 'Qxf7#');
    };
    const illegal = () => typeIn(page, '#move-input', 'Ke2');
    const analysing = 'Analysis: move pieces for either side.';
    const illegalShown = ['#move-error', '"Ke2" is not a legal move here.'];
    const newFen = () => typeIn(page, '#fen-input', '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1');
    const newPgn = async () => {
      await page.$eval('#pgn', (e) => (e.value = '1. d4 d5'));
      await page.click('#pgn-import');
    };
    for (const c of [
      { mode: 'analyse', make: mate, shown: ['#status', 'Game over.'], name: 'a new FEN', then: newFen, left: analysing },
      { mode: 'analyse', make: mate, shown: ['#status', 'Game over.'], name: 'a new PGN', then: newPgn, left: analysing },
      { mode: 'play', make: illegal, shown: illegalShown, name: 'analysis chosen', then: () => page.click('input[name=mode][value=analyse]'), left: '' },
      { mode: 'analyse', make: illegal, shown: illegalShown, name: 'play chosen', then: () => page.click('input[name=mode][value=play]'), left: '' },
      { mode: 'play', make: illegal, shown: illegalShown, name: 'a new FEN', then: newFen, left: '' },
      { mode: 'play', make: illegal, shown: illegalShown, name: 'a new game', then: () => page.click('#new-game'), left: '' },
      { mode: 'play', make: () => typeIn(page, '#fen-input', 'hello'), shown: ['#fen-error', `${NOT_A_BOARD} The position is kept.`], name: 'a new PGN', then: newPgn, left: '' },
    ]) {
      if (!(await page.$eval(`input[name=mode][value=${c.mode}]`, (e) => e.checked))) await page.click(`input[name=mode][value=${c.mode}]`);
      await page.waitForFunction(() => !window.vexaPage.busy(), { timeout: 10000 });
      const [selector, message] = c.shown;
      await c.make();
      assert.equal(await text(page, selector), message, c.name);
      await c.then();
      assert.equal(await text(page, selector), c.left, `${message} after ${c.name}`);
    }
    assert.deepEqual(errors, []);
  });

  test('Syzygy tables picked from disk are read by the engine', {
    skip: existsSync(tables) ? false : `no ${tables}: the shared data folder beside the checkout is absent`,
    timeout: 60000,
  }, async () => {
    // Rook takes pawn leads into the rook ending, one of the tables picked.
    const { page, errors } = await openReady(`#fen=${encodeURIComponent('8/8/8/3k4/8/8/7p/4K2R w - - 0 1')}`);
    await page.click('#settings summary');
    const input = await page.$('#syzygy');
    await input.uploadFile(...['KRvK.rtbw', 'KRvK.rtbz', 'KQvK.rtbw', 'KQvK.rtbz'].map((f) => join(tables, f)));
    await page.waitForFunction(() => /^Found \d+ tablebases\.$/.test(document.getElementById('syzygy-status').textContent), { timeout: 20000 });
    assert.equal(await text(page, '#syzygy-status'), 'Found 2 tablebases.');
    await page.click('#analyse');
    await page.waitForFunction(() => !document.getElementById('tbhits').hidden, { timeout: 20000 });
    assert.match(await text(page, '#tbhits'), /^ · \d+(\.\d+)? ?k? ?tablebase hits$/);
    await page.click('#analyse');
    assert.deepEqual(errors, []);
  });

  test('a position the tables decide shows their result, not a score', {
    skip: existsSync(tables) ? false : `no ${tables}: the shared data folder beside the checkout is absent`,
    timeout: 60000,
  }, async () => {
    const { page, errors } = await openReady('', { viewport: { width: 1280, height: 800 } });
    await page.click('input[name=mode][value=analyse]');
    await page.click('#settings summary');
    await (await page.$('#syzygy')).uploadFile(...['KRvK.rtbw', 'KRvK.rtbz'].map((f) => join(tables, f)));
    await page.waitForFunction(() => /^Found \d+ tablebases\.$/.test(document.getElementById('syzygy-status').textContent), { timeout: 20000 });
    await page.click('#analyse');
    for (const [fen, result] of [
      ['8/8/8/3k4/8/8/8/4K2R w - - 0 1', 'White wins (tablebase)'],
      ['4k2r/8/8/8/3K4/8/8/8 w - - 0 1', 'Black wins (tablebase)'],
      ['8/8/8/8/8/8/6k1/4K2R b - - 0 1', 'Draw (tablebase)'],
    ]) {
      await typeIn(page, '#fen-input', fen);
      // First the tables' line, then the search over the moves that keep their result: the
      // result stays in words all along, and the search's depth shows once it runs.
      await page.waitForFunction((shown) => document.getElementById('score').textContent === shown &&
        Number(document.getElementById('depth').textContent) >= 8, { timeout: 20000 }, result);
      const lines = await page.$$eval('#lines li', (items) => items.map((i) => i.textContent));
      assert.equal(lines.length, 1, fen);
      assert.ok(lines[0].startsWith(`${result}  1`), `${fen}: ${lines[0]}`);
      if (result.startsWith('White')) await page.screenshot({ path: join(screenshotDir, 'tablebase.png') });
    }
    await page.click('#analyse');
    assert.deepEqual(errors, []);
  });

  test('the thread count goes from 1 up to what the device offers, and an analysis goes on with it', { timeout: 60000 }, async () => {
    const { page, errors } = await openReady();
    const cores = await page.evaluate(() => navigator.hardwareConcurrency);
    assert.equal(await page.$eval('#threads', (e) => e.value), '1');
    assert.equal(await page.$eval('#threads', (e) => e.max), String(cores));
    await page.click('input[name=mode][value=analyse]');
    // The panel must not move as the lines grow or are cleared, or a click meant for it lands on
    // whatever moved under the pointer.
    const settingsTop = () => page.$eval('#settings', (e) => e.getBoundingClientRect().top + window.scrollY);
    const top = await settingsTop();
    await page.click('#analyse');
    await page.waitForFunction(() => Number(document.getElementById('depth').textContent) >= 6, { timeout: 20000 });
    assert.equal(await settingsTop(), top);
    await page.click('#settings summary');
    await page.waitForFunction(() => document.getElementById('settings').open, { timeout: 5000 });
    for (const [asked, given] of [['999', String(cores)], ['0', '1'], ['2', String(Math.min(2, cores))]]) {
      // Focused and selected from the keyboard's side, as a keyboard user would.
      await page.focus('#threads');
      await page.$eval('#threads', (e) => e.select());
      await page.keyboard.type(asked);
      assert.equal(await page.$eval('#threads', (e) => e.value), asked);
      await page.keyboard.press('Tab');
      assert.equal(await page.$eval('#threads', (e) => e.value), given, asked);
    }
    assert.match(await text(page, '#status'), new RegExp(`^Vexa ${versionPattern} wasm · [12] threads?$`));
    // The analysis was restarted under the new count and deepens again.
    await page.waitForFunction(() => Number(document.getElementById('depth').textContent) >= 8, { timeout: 30000 });
    assert.equal(await text(page, '#analyse'), 'Stop analysis');
    assert.equal(await settingsTop(), top);
    assert.deepEqual(errors, []);
  });

  // Whatever moves the board after it was drawn must make it measure itself again, or every
  // pointer lands on the square that was there before. Each case moves the layout above the
  // board, then plays its moves at the squares' centres; in a game the engine answers each.
  for (const c of [
    {
      // In a window this narrow the squares are small enough that the clocks' push takes each
      // square's centre into the next one, and the board still fits the window's height.
      name: 'the clocks of a clock game',
      open: () => openReady('', { viewport: { width: 420, height: 900 } }),
      shift: (page) => page.select('#time', 'clock:180:2'),
      moves: [['drag', 'e2', 'e4'], ['drag', 'g1', 'f3'], ['drag', 'f1', 'c4'], ['drag', 'b1', 'c3']],
    },
    {
      // The page cannot be scrolled at this size, so no scroll measures the board again either.
      name: 'the one-thread notice of a page without isolation',
      open: () => openReady('', { base: plainSite.url, viewport: { width: 1280, height: 900 }, prepare: withoutServiceWorkers }),
      shift: (page) => page.waitForSelector('#notice:not([hidden])'),
      moves: [['drag', 'e2', 'e4'], ['click', 'g1', 'f3']],
    },
    {
      name: 'the header of a phone, which wraps in analysis',
      open: () => openReady('', { viewport: PHONE }),
      shift: (page) => page.tap('input[name=mode][value=analyse]'),
      moves: [['tap', 'd2', 'd4'], ['tap', 'g8', 'f6'], ['drag', 'c2', 'c4']],
    },
  ]) {
    test(`the board takes its moves where they are made once ${c.name} moved it`, { timeout: 120000 }, async () => {
      const { page, errors } = await c.open();
      await c.shift(page);
      for (const [gesture, from, to] of c.moves) {
        const before = (await page.evaluate(() => window.vexaPage.moves())).length;
        if (gesture === 'drag') await dragMove(page, from, to);
        else if (gesture === 'click') await clickMove(page, from, to);
        else {
          for (const square of [from, to]) {
            const { x, y } = await squarePoint(page, square);
            await page.touchscreen.tap(x, y);
          }
        }
        await page.waitForFunction((n) => window.vexaPage.moves().length > n, { timeout: 5000 }, before)
          .catch(() => assert.fail(`${gesture} ${from}-${to} was not taken`));
        assert.equal((await page.evaluate(() => window.vexaPage.moves()))[before], from + to);
        await page.waitForFunction(() => !window.vexaPage.busy(), { timeout: 60000 });
      }
      assert.deepEqual(errors, []);
    });
  }

  test('fits a phone-sized screen', async () => {
    const page = await browser.newPage();
    openPages.push(page);
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    await page.goto(site.url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.vexaPage?.engineState() === 'ready', { timeout: 60000 });
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    // Nothing widens the page past the screen (a phone then widens its viewport to match).
    assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]), [390, 390]);
    const box = await (await page.$('#board cg-board')).boundingBox();
    assert.ok(box.width >= 300 && box.x >= 0 && box.x + box.width <= 390, JSON.stringify(box));
    // Each coordinate is drawn inside the square it names: the file letters on the first rank,
    // the rank numbers on the a-file.
    const misplaced = await page.evaluate(() => {
      const board = document.querySelector('#board cg-board').getBoundingClientRect();
      const size = board.width / 8;
      const out = [];
      const check = (coord, file, rank, name) => {
        const range = document.createRange();
        range.selectNodeContents(coord);
        const glyph = range.getBoundingClientRect();
        const left = board.left + file * size;
        const top = board.top + (7 - rank) * size;
        const inside = glyph.width > 0 && glyph.left >= left && glyph.right <= left + size && glyph.top >= top && glyph.bottom <= top + size;
        if (coord.textContent !== name || !inside) out.push(`${coord.textContent} for ${name}`);
      };
      document.querySelectorAll('#board coords.files coord').forEach((c, i) => check(c, i, 0, 'abcdefgh'[i]));
      document.querySelectorAll('#board coords.ranks coord').forEach((c, i) => check(c, 0, i, String(i + 1)));
      return out;
    });
    assert.deepEqual(misplaced, []);
    await page.screenshot({ path: join(screenshotDir, 'phone.png') });
  });
});

// The move list as text: each main-line row as "2. Nf3 Nc6", each comment as "  {text}" and each
// side line as a line indented by its depth; the move shown in brackets.
const moveListShown = (page) => page.$$eval('#moves > li', (items) => items.flatMap((li) => {
  const word = (n) => (n.classList?.contains('current') ? `[${n.textContent}]` : n.classList?.contains('comment') ? `{${n.textContent}}` : n.textContent);
  const words = (e) => [...e.childNodes].map(word).join('');
  if (li.classList.contains('row')) return [`${li.value}. ${words(li)}`];
  return [...li.children].map((e) => (e.classList.contains('comment') ? `  {${e.textContent}}` : `${'  '.repeat(Number(e.style.getPropertyValue('--depth')))}${words(e)}`));
}));

// Drags a move and waits for the page to take it (the board hands a move on after the drop).
async function dragPlayed(page, from, to) {
  const before = await pageFen(page);
  await dragMove(page, from, to);
  await page.waitForFunction((fen) => window.vexaPage.fen() !== fen, { timeout: 5000 }, before)
    .catch(() => assert.fail(`${from}-${to} was not taken`));
}

// Clicks the move SAN of the move list (the first one written so).
async function clickListed(page, san) {
  const moves = await page.$$('#moves .move');
  for (const move of moves) {
    if ((await move.evaluate((e) => e.textContent)) === san) return move.click();
  }
  throw new Error(`no ${san} in the move list`);
}

const TWO_GAMES = [
  '[Event "First"]', '[White "Ann"]', '[Black "Bob"]', '[Result "1-0"]', '',
  '1. e4 e5 2. Nf3 Nc6 1-0', '',
  '[Event "Second"]', '[Site "Club"]', '[Date "2024.05.06"]', '[Round "3"]', '[White "Cay"]', '[Black "Dee"]',
  '[Result "0-1"]', '[Annotator "Eve"]', '',
  '{A sharp one.} 1. d4 Nf6 (1... d5 {solid} 2. c4 (2. Nf3 Nf6 3. c4 (3. g3 g6) e6) e6 3. Nc3) 2. c4 $1 e5 {the Budapest}',
  '3. dxe5 Ng4 (3... Ne4 4. Nf3) 4. Bf4 Nc6 0-1', '',
].join('\n');

// A PGN tree as text: each move's SAN, NAGs and comments, its side lines in parentheses.
function treeShape(node) {
  return node.children.map((child, i) => {
    const { san, comments = [], nags = [] } = child.data;
    const text = [`${san}${nags.map((n) => `$${n}`).join('')}${comments.map((c) => `{${c}}`).join('')}`, treeShape(child)].filter(Boolean).join(' ');
    return i === 0 ? text : `(${text})`;
  }).join(' ');
}

describe('studying a game', { skip: why || false }, () => {
  test('back three moves and forward again, by the arrow keys and by the buttons; start, end and a move of the list', async () => {
    const { page, errors } = await openReady('', { viewport: { width: 1280, height: 800 } });
    await page.click('input[name=mode][value=analyse]');
    const fens = [await pageFen(page)];
    for (const [from, to] of [['e2', 'e4'], ['e7', 'e5'], ['g1', 'f3'], ['b8', 'c6'], ['f1', 'b5']]) {
      await dragPlayed(page, from, to);
      fens.push(await pageFen(page));
    }
    assert.equal(new Set(fens).size, 6, 'each drag made a move');
    const key = (name) => () => page.keyboard.press(name);
    const button = (id) => () => page.click(id);
    for (const c of [
      { name: 'the arrow keys', back: key('ArrowLeft'), forward: key('ArrowRight'), shot: 'moves-back' },
      { name: 'the buttons', back: button('#nav-back'), forward: button('#nav-forward') },
    ]) {
      for (let i = 1; i <= 3; i++) {
        await c.back();
        assert.equal(await pageFen(page), fens[5 - i], `${c.name}: back ${i}`);
      }
      assert.deepEqual(await moveListShown(page), ['1. e4 [e5]', '2. Nf3 Nc6', '3. Bb5'], c.name);
      if (c.shot) {
        await new Promise((r) => setTimeout(r, 300)); // the last piece's slide back ends
        await page.screenshot({ path: join(screenshotDir, `${c.shot}.png`) });
        await phoneShot(page, `${c.shot}-phone.png`, '#moves');
      }
      for (let i = 1; i <= 3; i++) {
        await c.forward();
        assert.equal(await pageFen(page), fens[2 + i], `${c.name}: forward ${i}`);
      }
      assert.equal(await page.$eval('#nav-forward', (e) => e.disabled), true, c.name);
    }
    for (const [name, go, ply] of [
      ['Home', key('Home'), 0], ['End', key('End'), 5], ['↑', key('ArrowUp'), 0], ['↓', key('ArrowDown'), 5],
      ['the start button', button('#nav-start'), 0], ['the end button', button('#nav-end'), 5],
    ]) {
      await go();
      assert.equal(await pageFen(page), fens[ply], name);
    }
    await clickListed(page, 'Nf3');
    assert.equal(await pageFen(page), fens[3]);
    // In the Move field the arrows move the caret, not the game.
    await page.focus('#move-input');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await pageFen(page), fens[3]);
    assert.deepEqual(errors, []);
  });

  test('a move from an earlier position starts a side line; it is made the main line, and a line is deleted', async () => {
    const { page, errors } = await openReady('', { viewport: { width: 1280, height: 800 } });
    await page.click('input[name=mode][value=analyse]');
    for (const [from, to] of [['e2', 'e4'], ['e7', 'e5'], ['g1', 'f3'], ['b8', 'c6']]) await dragPlayed(page, from, to);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await dragPlayed(page, 'f2', 'f4');
    await dragPlayed(page, 'e5', 'f4');
    assert.equal(await pageFen(page), 'rnbqkbnr/pppp1ppp/8/8/4Pp2/8/PPPP2PP/RNBQKBNR w KQkq - 0 3');
    assert.deepEqual(await moveListShown(page), ['1. e4 e5', '2. Nf3', '  2. f4 [exf4]', '2. … Nc6']);
    await page.click('#promote-line');
    assert.deepEqual(await moveListShown(page), ['1. e4 e5', '2. f4', '  2. Nf3 Nc6', '2. … [exf4]']);
    assert.equal(await page.$eval('#promote-line', (e) => e.disabled), true);
    await page.screenshot({ path: join(screenshotDir, 'side-line.png') });
    await phoneShot(page, 'side-line-phone.png', '#moves');
    await clickListed(page, 'Nf3');
    await page.click('#delete-line');
    assert.deepEqual(await moveListShown(page), ['1. e4 [e5]', '2. f4 exf4']);
    assert.equal(await pageFen(page), 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2');
    // The side line goes out in the PGN too: played again, then exported.
    await dragPlayed(page, 'd2', 'd4');
    await page.click('#pgn-export');
    assert.equal(treeShape(parsePgn(await page.$eval('#pgn', (e) => e.value))[0].moves), 'e4 e5 f4 exf4 (d4)');
    assert.deepEqual(errors, []);
  });

  for (const c of [
    { name: 'a wide screen', viewport: { width: 1280, height: 800 }, shot: 'study-lines.png', exported: 'study-lines-exported.png' },
    { name: 'a phone', viewport: PHONE, shot: 'study-lines-phone.png', exported: 'study-lines-exported-phone.png' },
  ]) {
    test(`on ${c.name}, a PGN of two games lists them; the second, picked, keeps its side lines, comments and headers, and goes out again as it came`, async () => {
      const { page, errors } = await openReady('', { viewport: c.viewport });
      await page.$eval('#pgn', (e, value) => (e.value = value), TWO_GAMES);
      await page.click('#pgn-import');
      assert.deepEqual(await page.$$eval('#pgn-games option', (o) => o.map((e) => e.textContent)),
        ['1. Ann – Bob, First 1-0', '2. Cay – Dee, Second 0-1']);
      assert.equal(await pageFen(page), 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3');
      await page.select('#pgn-games', '1');
      const [, second] = parsePgn(TWO_GAMES);
      const end = Chess.default();
      for (const node of second.moves.mainline()) end.play(parseSan(end, node.san));
      assert.equal(await pageFen(page), makeFen(end.toSetup()));
      assert.deepEqual(await moveListShown(page), [
        '  {A sharp one.}',
        '1. d4 Nf6',
        '  1… d5 {solid}',
        '    2. c4 e6 3. Nc3',
        '    2. Nf3 Nf6 3. c4 (3. g3 g6) 3… e6',
        '2. c4 e5',
        '  {the Budapest}',
        '3. dxe5 Ng4',
        '  3… Ne4 4. Nf3',
        '4. Bf4 [Nc6]',
      ]);
      assert.equal(await text(page, '#result'), '0-1 · Black wins (the PGN\'s result).');
      if (c.viewport === PHONE) {
        assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]), [390, 390]);
        await page.$eval('#moves', (e) => e.scrollIntoView());
      }
      await new Promise((r) => setTimeout(r, 400)); // the board's pieces end their slide to the game picked
      await page.screenshot({ path: join(screenshotDir, c.shot) });
      await page.click('#pgn-export');
      await page.$eval('#pgn', (e) => e.scrollIntoView({ block: 'center' }));
      await page.screenshot({ path: join(screenshotDir, c.exported) });
      const [out] = parsePgn(await page.$eval('#pgn', (e) => e.value));
      assert.deepEqual([...out.headers], [...second.headers]);
      assert.deepEqual(out.comments, second.comments);
      assert.equal(treeShape(out.moves), treeShape(second.moves));
      assert.deepEqual(errors, []);
    });
  }

  test('in a game against Vexa, a take-back takes back Vexa\'s reply and the move before it; an earlier position is only looked at', { timeout: 60000 }, async () => {
    const { page, errors } = await openReady();
    const start = await pageFen(page);
    await dragMove(page, 'e2', 'e4');
    await page.waitForFunction(() => window.vexaPage.moves().length === 2 && !window.vexaPage.busy(), { timeout: 20000 });
    const reached = await pageFen(page);
    // Looking back: the board shows the start, and takes no move there.
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await pageFen(page), start);
    await dragMove(page, 'd2', 'd4');
    assert.equal(await pageFen(page), start);
    const listed = await page.$$eval('#moves .move', (moves) => moves.map((m) => m.textContent));
    assert.deepEqual([listed.length, listed[0]], [2, 'e4'], 'the game is kept');
    await page.keyboard.press('End');
    assert.equal(await pageFen(page), reached);
    await page.click('#takeback');
    assert.equal(await pageFen(page), start);
    assert.deepEqual(await page.evaluate(() => window.vexaPage.moves()), []);
    assert.equal(await page.$eval('#takeback', (e) => e.disabled), true);
    await dragMove(page, 'd2', 'd4');
    await page.waitForFunction(() => window.vexaPage.moves().length === 2, { timeout: 20000 });
    assert.equal((await page.evaluate(() => window.vexaPage.moves()))[0], 'd2d4');
    assert.deepEqual(errors, []);
  });

  test('a take-back while Vexa thinks takes back the player\'s move alone, and the board takes another', { timeout: 60000 }, async () => {
    const { page, errors } = await openReady();
    await page.select('#time', 'move:10000');
    const start = await pageFen(page);
    await dragPlayed(page, 'e2', 'e4');
    assert.equal(await page.evaluate(() => window.vexaPage.busy()), true);
    await page.click('#takeback');
    assert.equal(await pageFen(page), start);
    await page.waitForFunction(() => !window.vexaPage.busy(), { timeout: 5000 });
    await dragPlayed(page, 'd2', 'd4');
    assert.deepEqual(await page.evaluate(() => window.vexaPage.moves()), ['d2d4']);
    assert.deepEqual(errors, []);
  });
});

// A piece of the editor's palette (TOOL: "white king", "pointer", "trash") dragged to SQUARE.
async function paletteDrag(page, tool, square) {
  const box = await (await page.$(`#palette [data-tool="${tool}"]`)).boundingBox();
  const to = await squarePoint(page, square);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
}

// Waits for the editor's FEN, which it writes into the FEN field, to leave BEFORE.
const fenField = (page) => page.$eval('#fen-input', (e) => e.value);
async function editorChanged(page, before, what) {
  await page.waitForFunction((fen) => document.getElementById('fen-input').value !== fen, { timeout: 5000 }, before)
    .catch(() => assert.fail(`${what} changed nothing`));
}

// Puts TOOL's piece on SQUARES by clicking them, or takes theirs off with the remover.
async function clickPieces(page, tool, ...squares) {
  await page.click(`#palette [data-tool="${tool}"]`);
  for (const square of squares) {
    const before = await fenField(page);
    const { x, y } = await squarePoint(page, square);
    await page.mouse.click(x, y);
    await editorChanged(page, before, `${tool} at ${square}`);
  }
}

// The coordinates drawn nearest the board's bottom left corner: [rank, file].
const cornerCoords = (page) => page.evaluate(() => {
  const glyph = (coord) => {
    const range = document.createRange();
    range.selectNodeContents(coord);
    return range.getBoundingClientRect();
  };
  const pick = (selector, better) => [...document.querySelectorAll(selector)].reduce((a, b) => (better(glyph(b), glyph(a)) ? b : a)).textContent;
  return [pick('#board coords.ranks coord', (a, b) => a.bottom > b.bottom), pick('#board coords.files coord', (a, b) => a.left < b.left)];
});

describe('setting up a position and turning the board', { skip: why || false }, () => {
  for (const c of [
    { name: 'a wide screen', viewport: { width: 1280, height: 800 }, shot: 'editor.png' },
    { name: 'a phone', viewport: PHONE, shot: 'editor-phone.png' },
  ]) {
    test(`on ${c.name}, a position is set up in the editor by dragging and clicking pieces, with the side and castling set, and analysed`, { timeout: 60000 }, async () => {
      const { page, errors } = await openReady('', { viewport: c.viewport });
      await page.click('input[name=mode][value=edit]');
      await page.click('#edit-clear');
      assert.equal(await fenField(page), '8/8/8/8/8/8/8/8 w - - 0 1');
      await page.evaluate(() => window.scrollTo(0, 0)); // on a phone the button is below the board
      for (const [tool, square] of [['white king', 'e1'], ['white rook', 'h1'], ['black king', 'e8'], ['black rook', 'a8'], ['black queen', 'd4'], ['white pawn', 'f3']]) {
        const before = await fenField(page);
        await paletteDrag(page, tool, square);
        await editorChanged(page, before, `${tool} dragged to ${square}`);
      }
      await clickPieces(page, 'white pawn', 'a2', 'b2');
      await clickPieces(page, 'trash', 'f3');
      // A piece on the board dragged to another square, and one dragged off it.
      await page.click('#palette [data-tool="pointer"]');
      for (const [from, to] of [['d4', 'd5'], ['b2', null]]) {
        const before = await fenField(page);
        if (to) await dragMove(page, from, to);
        else {
          const a = await squarePoint(page, from);
          const box = await (await page.$('#board cg-board')).boundingBox();
          await page.mouse.move(a.x, a.y);
          await page.mouse.down();
          await page.mouse.move(a.x, box.y + box.height + 40, { steps: 8 });
          await page.mouse.up();
        }
        await editorChanged(page, before, `${from} dragged ${to ? `to ${to}` : 'off the board'}`);
      }
      // Castling is offered only where the king and the rook stand.
      assert.deepEqual(await page.$$eval('#edit-castling input', (boxes) => boxes.map((b) => [b.dataset.right, b.disabled, b.checked])),
        [['K', false, false], ['Q', true, false], ['k', true, false], ['q', false, false]]);
      await page.select('#edit-turn', 'black');
      await page.click('#edit-castling input[data-right=q]');
      await page.click('#edit-castling input[data-right=K]');
      const fen = 'r3k3/8/8/3q4/8/8/P7/4K2R b Kq - 0 1';
      assert.equal(await fenField(page), fen);
      if (c.viewport === PHONE) {
        assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]), [390, 390]);
      }
      await page.screenshot({ path: join(screenshotDir, c.shot), fullPage: c.viewport === PHONE });
      await page.click('#edit-analyse');
      assert.equal(await page.$eval('input[name=mode][value=analyse]', (e) => e.checked), true);
      assert.equal(await pageFen(page), fen);
      await page.click('#analyse');
      await page.waitForFunction(() => Number(document.getElementById('depth').textContent) >= 1, { timeout: 20000 });
      assert.match(await text(page, '#lines li'), /^\S+ \d+\/\d+\/\d+ {2}1… /);
      await page.click('#analyse');
      // Back to the editor and on to a game from there: Vexa, White, has the move's answer.
      await page.click('input[name=mode][value=edit]');
      assert.equal(await fenField(page), fen);
      await page.click('#edit-play');
      assert.equal(await page.$eval('input[name=mode][value=play]', (e) => e.checked), true);
      await page.waitForFunction(() => window.vexaPage.moves().length === 1, { timeout: 20000 });
      assert.deepEqual(errors, []);
    });
  }

  test('a position the rules refuse is not taken from the editor, and the reason is said in words', async () => {
    const { page, errors } = await openReady();
    await page.click('input[name=mode][value=edit]');
    for (const [name, setUp, turn, message] of [
      ['no black king', [['white king', 'e1']], 'white', 'Not a legal position: each side must have exactly one king.'],
      ['two white kings', [['white king', 'e1', 'e3'], ['black king', 'e8']], 'white', 'Not a legal position: each side must have exactly one king.'],
      ['the side not to move in check', [['white king', 'e1'], ['black king', 'e8'], ['white rook', 'e5']], 'white', 'Not a legal position: the side not to move is in check.'],
      ['a pawn on the last rank', [['white king', 'e1'], ['black king', 'e8'], ['black pawn', 'a1']], 'white', 'Not a legal position: a pawn stands on the first or the last rank.'],
      ['an empty board', [], 'white', 'Not a legal position: the board is empty.'],
    ]) {
      await page.click('#edit-clear');
      for (const [tool, ...squares] of setUp) await clickPieces(page, tool, ...squares);
      await page.select('#edit-turn', turn);
      const before = await fenField(page);
      await page.click('#edit-analyse');
      assert.equal(await text(page, '#edit-error'), message, name);
      assert.equal(await page.$eval('input[name=mode][value=edit]', (e) => e.checked), true, name);
      await page.click('#edit-play');
      assert.equal(await text(page, '#edit-error'), message, name);
      assert.equal(await fenField(page), before, name);
    }
    assert.deepEqual(errors, []);
  });

  // A clock game, for the clocks to change places.
  const play = {
    mode: 'play',
    open: (page) => page.select('#time', 'clock:180:2'),
    move: ['e2', 'e4'],
    taken: (page) => page.waitForFunction(() => window.vexaPage.moves()[0] === 'e2e4', { timeout: 5000 }),
  };
  for (const c of [
    { ...play, screen: 'a wide screen', viewport: { width: 1280, height: 800 }, shot: 'flipped.png' },
    { ...play, screen: 'a phone', viewport: PHONE, shot: 'flipped-phone.png' },
    {
      mode: 'analyse',
      open: (page) => page.click('input[name=mode][value=analyse]'),
      move: ['d2', 'd4'],
      taken: (page) => page.waitForFunction(() => window.vexaPage.moves()[0] === 'd2d4', { timeout: 5000 }),
    },
    {
      mode: 'edit',
      open: (page) => page.click('input[name=mode][value=edit]'),
      move: ['g1', 'g5'],
      taken: (page) => page.waitForFunction(() => document.getElementById('fen-input').value.startsWith('rnbqkbnr/pppppppp/8/6N1/8/8/PPPPPPPP/RNBQKB1R '), { timeout: 5000 }),
    },
  ]) {
    test(`in ${c.mode} mode${c.screen ? ` on ${c.screen}` : ''} the board turns around, with its coordinates and clocks, and takes a move made on it so`, { timeout: 60000 }, async () => {
      const { page, errors } = await openReady('', { viewport: c.viewport });
      await c.open(page);
      assert.deepEqual(await cornerCoords(page), ['1', 'a']);
      await page.click('#flip');
      assert.equal(await page.$eval('#board', (e) => e.classList.contains('orientation-black')), true);
      assert.deepEqual(await cornerCoords(page), ['8', 'h']);
      if (c.mode === 'play') {
        assert.deepEqual(await page.$$eval('.clock', (clocks) => clocks.map((e) => e.textContent)), ['White 3:00', 'Black 3:00']);
      }
      const [from, to] = c.move;
      await dragMove(page, from, to);
      await c.taken(page).catch(() => assert.fail(`${from}-${to} on the turned board was not taken`));
      if (c.shot) {
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.screenshot({ path: join(screenshotDir, c.shot) });
      }
      await page.click('#flip');
      assert.deepEqual(await cornerCoords(page), ['1', 'a']);
      assert.deepEqual(errors, []);
    });
  }
});

describe('bad input', { skip: why || false }, () => {
  test('an illegal move dragged on the board is refused', async () => {
    const { page, errors } = await openReady();
    const start = await pageFen(page);
    for (const [from, to] of [['e2', 'e5'], ['g1', 'g3'], ['e1', 'e2'], ['e7', 'e5']]) {
      await dragMove(page, from, to);
      assert.equal(await pageFen(page), start, `${from}-${to}`);
    }
    assert.equal(await page.$$eval('#moves li', (items) => items.length), 0);
    // The board still takes a legal drag afterwards.
    await dragMove(page, 'e2', 'e4');
    await page.waitForFunction((fen) => window.vexaPage.fen() !== fen, {}, start);
    assert.equal((await page.evaluate(() => window.vexaPage.moves()))[0], 'e2e4');
    assert.deepEqual(errors, []);
  });

  test('a bad FEN gets a message and the position is kept', async () => {
    const { page, errors } = await openReady();
    await page.click('input[name=mode][value=analyse]');
    await page.type('#move-input', 'd4');
    await page.keyboard.press('Enter');
    const kept = await pageFen(page);
    // One case for each way the rules library can refuse a FEN, said in words.
    const start = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR';
    const BAD = [
      ['rnbqkbnr/pppppppp/8/8 w KQkq - 0 1', NOT_A_BOARD],
      ['hello', NOT_A_BOARD],
      ['rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', NOT_A_BOARD],
      ['8/8/8/8/8/8/8/8] w - - 0 1', 'Not a FEN: it has more than six fields, or a "]" with no "[" before it.'],
      ['k7/8/8/8/8/8/8/K6R b - - 0 1 3+3 extra', 'Not a FEN: it has more than six fields, or a "]" with no "[" before it.'],
      [`${start}/8 w KQkq - 0 1`, 'Not a FEN: the board has more than eight ranks.'],
      [`${start} x KQkq - 0 1`, 'Not a FEN: its second field, the side to move, must be "w" or "b".'],
      [`${start} w KQkx - 0 1`, 'Not a FEN: its third field, the castling rights, must be "-" or letters of KQkq, at most two for each side.'],
      [`${start} w KQkq e9 0 1`, 'Not a FEN: its fourth field, the en-passant square, must be "-" or a square such as e3.'],
      ['k7/8/8/8/8/8/8/K6R b - - 0 1 extra', 'Not a FEN: it has more than six fields, or a field with "+" that is not a count of checks such as 3+3.'],
      [`${start} w KQkq - x 1`, 'Not a FEN: its fifth field, the moves since the last capture or pawn move, must be a whole number.'],
      [`${start} w KQkq - 0 x`, 'Not a FEN: its sixth field, the move number, must be a whole number.'],
      ['8/8/8/8/8/8/8/8 w - - 0 1', 'Not a legal position: the board is empty.'],
      ['k7/8/8/8/8/8/8/7R w - - 0 1', 'Not a legal position: each side must have exactly one king.'],
      ['K7/8/8/8/8/8/8/k6R w - - 0 1', 'Not a legal position: the side not to move is in check.'],
      ['k7/8/8/8/8/8/8/K5P1 w - - 0 1', 'Not a legal position: a pawn stands on the first or the last rank.'],
    ];
    for (const [bad, message] of BAD) {
      await page.$eval('#fen-input', (e) => (e.value = ''));
      await page.type('#fen-input', bad);
      await page.click('#fen-form button');
      assert.equal(await text(page, '#fen-error'), `${message} The position is kept.`, bad);
      assert.equal(await pageFen(page), kept, bad);
    }
    assert.deepEqual(errors, []);
  });

  for (const fault of [
    // The runtime's own abort, which is how a trap in the engine's code ends it.
    // eslint-disable-next-line no-undef
    { name: 'a crash', cause: () => abort('a simulated fault'), message: /^The engine stopped: / },
    {
      name: 'a hang',
      cause: () => {
        const end = Date.now() + 60000;
        while (Date.now() < end);
      },
      message: /^The engine has stopped answering\./,
    },
  ]) {
    test(`${fault.name} of the engine's worker is shown, and a restart brings the engine back with the game kept`, { timeout: 120000 }, async () => {
      const { page, errors } = await openReady();
      await page.type('#move-input', 'e4');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.vexaPage.moves().length === 2, { timeout: 10000 });
      const kept = await pageFen(page);
      const worker = page.workers().find((w) => w.url().endsWith('/engine-worker.js'));
      assert.ok(worker, 'no engine worker');
      worker.evaluate(fault.cause).catch(() => {});
      await page.waitForSelector('#restart:not([hidden])', { timeout: 20000 });
      assert.match(await text(page, '#notice-text'), fault.message);
      assert.equal(await page.evaluate(() => window.vexaPage.engineState()), 'fault');
      await page.screenshot({ path: join(screenshotDir, `fault-${fault.name.split(' ')[1]}.png`) });
      await page.click('#restart');
      await page.waitForFunction(() => window.vexaPage.engineState() === 'ready', { timeout: 60000 });
      assert.equal(await page.$eval('#notice', (e) => e.hidden), true);
      assert.equal(await pageFen(page), kept);
      // The new engine plays on.
      await page.type('#move-input', 'd4');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.vexaPage.moves().length === 4, { timeout: 15000 });
      assert.deepEqual(errors.filter((e) => !e.includes('simulated fault')), []);
    });
  }
});

// A page that is served carries its licence and says where its source is: the footer's two
// links, followed as a visitor follows them, and every link of the site on the source page.
describe('the footer', { skip: why || false }, () => {
  test('names the licence, and its links lead to the licence\'s text and to where the source is', async () => {
    const { readFileSync } = await import('node:fs');
    const { page, errors } = await openReady();
    // A plain text document has no icon of its own, so the browser asks for /favicon.ico, which
    // the site has not; any other request that fails is a fault.
    const failed = [];
    page.on('response', (r) => r.status() >= 400 && failed.push(new URL(r.url()).pathname));
    assert.equal(await text(page, '#footer #licence-link'), 'Vexa is free software under the GNU GPL v3 or later');
    assert.equal(await text(page, '#footer #source-link'), 'Source');
    const shownBox = await (await page.$('#licence-link')).boundingBox();
    assert.ok(shownBox && shownBox.width > 0 && shownBox.height > 0, 'the licence link is not shown');

    const [licence] = await Promise.all([page.waitForNavigation(), page.click('#licence-link')]);
    assert.equal(licence.status(), 200);
    assert.match(licence.headers()['content-type'], /^text\/plain/);
    assert.deepEqual(await licence.buffer(), readFileSync(join(web, '..', 'COPYING')));

    await page.goBack({ waitUntil: 'load' });
    await page.waitForFunction(() => window.vexaPage?.engineState() === 'ready', { timeout: 60000 });
    const [source] = await Promise.all([page.waitForNavigation(), page.click('#source-link')]);
    assert.equal(source.status(), 200);
    const { dependencies } = JSON.parse(readFileSync(join(web, 'package.json'), 'utf8'));
    assert.equal(await text(page, '#chessground-version'), dependencies['@lichess-org/chessground']);
    assert.equal(await text(page, '#chessops-version'), dependencies.chessops);
    assert.equal(await text(page, '#coi-serviceworker-version'), dependencies['coi-serviceworker']);
    // Vexa's own source: the address given when the site was built, or words saying none was.
    assert.ok(await page.$('#source-url, #source-unset'), 'the source page names no source');
    const own = await page.$$eval('a[href]', (links) => links.map((a) => a.href).filter((href) => href.startsWith(location.origin)));
    const served = ['/COPYING.txt', '/copyright.txt', '/app.js.map', '/coi-serviceworker.js', '/coi-serviceworker.LICENSE.txt'];
    for (const path of served) assert.ok(own.includes(new URL(path, site.url).href), path);
    for (const url of own) assert.equal(await page.evaluate(async (u) => (await fetch(u)).status, url), 200, url);
    assert.deepEqual(failed.filter((path) => path !== '/favicon.ico'), []);
    const notFound = (e) => e.endsWith('the server responded with a status of 404 (Not Found)');
    // Each "not found" on the console is a request above; the favicon's may come too late to see.
    assert.ok(errors.filter(notFound).length <= failed.length, errors.join('\n'));
    assert.deepEqual(errors.filter((e) => !notFound(e)), []);
  });
});

describe('reviewing a game', { skip: why || false }, () => {
  // Carlsen–Anand, game 6 of the 2014 championship: 26. Kd2?? let in 26… Nxe5, which 26… a4?? missed.
  const SOCHI = [
    '[Event "World Championship"]', '[Site "Sochi RUS"]', '[Date "2014.11.15"]', '[Round "6"]',
    '[White "Carlsen, Magnus"]', '[Black "Anand, Viswanathan"]', '[Result "1-0"]', '',
    '1. e4 c5 2. Nf3 e6 3. d4 cxd4 4. Nxd4 a6 5. c4 Nf6 6. Nc3 Bb4 7. Qd3 Nc6 8. Nxc6 dxc6 9. Qxd8+ Kxd8',
    '10. e5 Nd7 11. Bf4 Bxc3+ 12. bxc3 Kc7 13. h4 b6 14. h5 h6 15. O-O-O Bb7 16. Rd3 c5 17. Rg3 Rag8',
    '18. Bd3 Nf8 19. Be3 g6 20. hxg6 Nxg6 21. Rh5 Bc6 22. Bc2 Kb7 23. Rg4 a5 24. Bd1 Rd8 25. Bc2 Rdg8',
    '26. Kd2 a4 27. Ke2 a3 28. f3 Rd8 29. Ke1 Rd7 30. Bc1 Ra8 31. Ke2 Ba4 32. Be4+ Bc6 33. Bxg6 fxg6',
    '34. Rxg6 Ba4 35. Rxe6 Rd1 36. Bxa3 Ra1 37. Ke3 Bc2 38. Re7+ 1-0', '',
  ].join('\n');
  const plies = [...parsePgn(SOCHI)[0].moves.mainline()].map((n) => n.san);
  const pathOf = (ply) => new Array(ply + 1).fill('0').join('.'); // the main line's move PLY (from 0)
  const fenAfter = (n) => {
    const pos = Chess.default();
    for (const san of plies.slice(0, n)) pos.play(parseSan(pos, san));
    return makeFen(pos.toSetup());
  };
  // The moves the review marked, as the move list shows them: [path, "a4?? (Nxe5)"].
  const marksShown = (page) => page.$$eval('#moves .move', (ms) => ms.filter((m) => m.querySelector('.glyph')).map((m) => [m.dataset.path, m.textContent]));
  const progress = (page) => page.$eval('#review-progress', (e) => [e.value, e.max]);
  const points = (page) => page.$$eval('#review-graph circle.point', (cs) => cs.length);

  for (const c of [
    { name: 'a wide screen', viewport: { width: 1280, height: 800 }, shot: 'review.png' },
    { name: 'a phone', viewport: PHONE, shot: 'review-phone.png' },
  ]) {
    test(`on ${c.name}, a game reviewed at depth 8 has its blunders marked with Vexa's move and a point a position, which a click goes to; a review stopped keeps the marks it made`, { timeout: 240000 }, async () => {
      const { page, errors } = await openReady('', { viewport: c.viewport });
      await page.$eval('#pgn', (e, value) => (e.value = value), SOCHI);
      await page.click('#pgn-import');
      await page.$eval('#review-amount', (e) => (e.value = ''));
      await page.type('#review-amount', '8');
      await page.click('#review');
      await page.waitForFunction(() => !window.vexaPage.reviewing(), { timeout: 180000 });
      assert.deepEqual(await progress(page), [76, 76]);
      assert.equal(await text(page, '#review-state'), 'Reviewed at depth 8: all 76 positions');
      assert.equal(await points(page), 76);
      const marks = new Map(await marksShown(page));
      assert.equal(marks.get(pathOf(51)), 'a4?? (Nxe5)', [...marks].join(' '));
      assert.match(marks.get(pathOf(50)), /^Kd2\?\? \(\S+\)$/);
      assert.match(await text(page, '#review-black'), /[1-9]\d* blunders?$/);
      // The game's opening, as the move list names it at the game's end.
      assert.notEqual(await text(page, '#review-opening'), '');
      assert.equal(await text(page, '#review-opening'), await text(page, '#opening'));
      if (c.viewport === PHONE) {
        assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]), [390, 390]);
      }
      if (c.viewport === PHONE) await page.$eval('#analysis-controls', (e) => e.scrollIntoView());
      await page.screenshot({ path: join(screenshotDir, c.shot) });
      // A point of the graph clicked: the board and the move list go to its position.
      for (const ply of [52, 0, 30]) {
        await page.$eval('#review-graph', (e) => e.scrollIntoView({ block: 'center' }));
        const box = await (await page.$(`#review-graph circle[data-ply="${ply}"]`)).boundingBox();
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await page.waitForFunction((fen) => window.vexaPage.fen() === fen, { timeout: 5000 }, fenAfter(ply))
          .catch(() => assert.fail(`the point of position ${ply} led elsewhere`));
        assert.equal(await page.$eval('#moves .current', (e) => e.dataset.path).catch(() => ''), ply ? pathOf(ply - 1) : '');
      }
      // Stopped past a few positions: the marks made until then are those of the whole review.
      await page.click('#review');
      await page.waitForFunction(() => document.getElementById('review-progress').value >= 20, { timeout: 60000 });
      await page.click('#review');
      await page.waitForFunction(() => !window.vexaPage.busy(), { timeout: 10000 });
      const [done, total] = await progress(page);
      assert.ok(done >= 20 && done < total, `${done} of ${total}`);
      assert.equal(await text(page, '#review-state'), `Stopped at depth 8: ${done} of 76 positions`);
      assert.equal(await points(page), done);
      const kept = [...marks].filter(([path]) => path.split('.').length < done);
      assert.ok(kept.length > 0);
      assert.deepEqual(await marksShown(page), kept);
      assert.equal(await text(page, '#review'), 'Review the game');
      assert.deepEqual(errors, []);
    });
  }
});
