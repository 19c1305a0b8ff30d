// Vexa's levels on the page: the ratings offered within the engine's announced range, the
// commands for a choice, the PGN's headers for it (which come in again), and the engine session
// that plays a game at a level and analyses at full strength.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createEngine } from '../../vexa-engine.mjs';
import { EngineSession } from '../../page/engine-session.js';
import {
  CALIBRATION, FULL, LEVELS, calibrationNote, eloRange, levelLabel, offeredLevels, readStrength, strengthCommands, vexaHeaders,
} from '../../page/levels.js';
import { readPgn, writePgn } from '../../page/pgn-fen.js';
import { GameTree } from '../../page/tree.js';
import { Chess } from 'chessops/chess';
import { parseSan } from 'chessops/san';

const BOTH = new Set(['Hash', 'UCI_LimitStrength', 'UCI_Elo']);
const reply = (elo) => ['id name Vexa', 'option name UCI_LimitStrength type check default false', elo, 'uciok'];

describe('the levels', () => {
  test('the levels offered are those within the UCI_Elo range the engine announces, and none without the options', () => {
    for (const [name, uciReply, options, offered] of [
      ['today\'s range', reply('option name UCI_Elo type spin default 1350 min 1350 max 2200'), BOTH, LEVELS],
      ['a narrower range, its ends included', reply('option name UCI_Elo type spin default 1550 min 1550 max 2000'), BOTH, [1550, 1700, 1850, 2000]],
      ['a range above every level', reply('option name UCI_Elo type spin default 3000 min 3000 max 3200'), BOTH, []],
      ['no UCI_Elo', reply('option name Hash type spin default 16 min 1 max 2047'), new Set(['Hash', 'UCI_LimitStrength']), []],
      ['no UCI_LimitStrength', ['option name UCI_Elo type spin default 1350 min 1350 max 2850', 'uciok'], new Set(['UCI_Elo']), []],
    ]) {
      assert.deepEqual(offeredLevels(uciReply, options), offered, name);
    }
    assert.deepEqual(eloRange(reply('option name UCI_Elo type spin default 1350 min 1350 max 2850')), { min: 1350, max: 2850 });
    assert.equal(eloRange(['option name Hash type spin default 16 min 1 max 2047']), null);
    assert.deepEqual(offeredLevels(reply('option name UCI_Elo type spin default 1350 min 1350 max 2850'), BOTH, [1000, 1350, 2850, 2900]), [1350, 2850]);
    assert.deepEqual(LEVELS, [...LEVELS].sort((a, b) => a - b), 'lowest first');
  });

  test('a level is shown with its rating and the calibration\'s time control; the conditions in a sentence', () => {
    assert.equal(levelLabel(1700), '1700 — calibrated at 60+0.6');
    assert.equal(levelLabel(2000, { ...CALIBRATION, timeControl: '180+2' }), '2000 — calibrated at 180+2');
    assert.equal(calibrationNote(), "Levels are rated in games at 60+0.6 against Stockfish's UCI_Elo, both sides on one thread with 16 MiB of Hash.");
    assert.equal(calibrationNote({ ...CALIBRATION, threads: 4, hashMiB: 64 }),
      "Levels are rated in games at 60+0.6 against Stockfish's UCI_Elo, both sides on 4 threads with 64 MiB of Hash.");
  });

  test('a picker\'s or a stored value names a level offered, or full strength', () => {
    for (const [value, offered, strength] of [
      ['1700', [1400, 1700], 1700], [FULL, [1400, 1700], null], ['2600', [1400, 1700], null], ['1700', [], null],
      ['', [1400], null], ['abc', [1400], null], [null, [1400], null], ['1400.5', [1400], null],
    ]) {
      assert.equal(readStrength(value, offered), strength, `${value} of ${offered}`);
    }
  });

  test('the commands for a choice: a level turns the limit on with its rating, full strength turns it off, and an engine without the options gets none', () => {
    for (const [elo, options, commands] of [
      [1400, BOTH, ['setoption name UCI_LimitStrength value true', 'setoption name UCI_Elo value 1400']],
      [null, BOTH, ['setoption name UCI_LimitStrength value false']],
      [1400, new Set(['UCI_LimitStrength']), ['setoption name UCI_LimitStrength value false']],
      [1400, new Set(['Hash']), []],
      [null, new Set(), []],
    ]) {
      assert.deepEqual(strengthCommands(elo, options), commands, `${elo} with ${[...options]}`);
    }
  });

  test('the PGN names Vexa\'s level and gives its rating, or just "Vexa" at full strength, and such a PGN comes in again', () => {
    for (const [color, elo, headers] of [
      ['white', 1700, { White: 'Vexa (level 1700)', WhiteElo: '1700' }],
      ['black', 1400, { Black: 'Vexa (level 1400)', BlackElo: '1400' }],
      ['black', null, { Black: 'Vexa' }],
    ]) {
      assert.deepEqual(vexaHeaders(color, elo), headers);
      const tree = new GameTree(Chess.default());
      for (const san of ['e4', 'e5', 'Nf3']) tree.play(parseSan(tree.game().current, san));
      const you = color === 'white' ? { Black: 'You' } : { White: 'You' };
      const pgn = writePgn(tree, { Event: 'Game against Vexa', Site: 'local', Date: '2027.01.02', ...you, ...headers });
      for (const [name, value] of Object.entries(headers)) assert.match(pgn, new RegExp(`^\\[${name} "${value.replace(/[()]/g, '\\$&')}"\\]$`, 'm'));
      assert.equal(/Elo "/.test(pgn), elo !== null, pgn);
      const read = readPgn(pgn);
      assert.equal(read.error, undefined);
      assert.equal(read.moves.length, 3);
    }
  });
});

// The session over the engine module, with a stand-in worker that records what it is sent.
class FakeWorker {
  constructor() {
    this.lines = [];
    FakeWorker.last = this;
  }

  postMessage(message) {
    if (message.type === 'ping') return this.out({ type: 'pong', id: message.id });
    const line = message.line;
    this.lines.push(line);
    if (line === 'uci') {
      for (const l of reply('option name UCI_Elo type spin default 1350 min 1350 max 2850')) this.out({ type: 'line', line: l });
    } else if (line === 'isready') this.out({ type: 'line', line: 'readyok' });
    else if (line.startsWith('go movetime')) this.out({ type: 'line', line: 'bestmove e2e4' });
    else if (line === 'stop') this.out({ type: 'line', line: 'bestmove e2e4' });
  }

  out(data) {
    setImmediate(() => this.onmessage?.({ data }));
  }

  terminate() {}
}

describe('the engine session at a level', () => {
  test('the moves it is asked for are searched at the level, every analysis at full strength, each told once when it changes', async () => {
    globalThis.Worker = FakeWorker;
    const session = new EngineSession({ createEngine });
    try {
      assert.equal(await session.start(1), true);
      const worker = FakeWorker.last;
      const sentFor = (kind, lines) => {
        const from = worker.lines.length;
        session.search(kind, lines);
        return worker.lines.slice(from).filter((l) => l.startsWith('setoption'));
      };
      const on = ['setoption name UCI_LimitStrength value true', 'setoption name UCI_Elo value 1400'];
      const off = ['setoption name UCI_LimitStrength value false'];
      session.level = 1400;
      for (const [kind, sent] of [
        ['move', on], ['move', []], ['analysis', off], ['analysis', []], ['move', on], ['review', off], ['review', []],
        ['move', on], ['some other search', off], ['move', on],
      ]) {
        const go = { move: 'go movetime 100', review: 'go depth 12' }[kind] ?? 'go infinite';
        const lines = ['position startpos', go];
        assert.deepEqual(sentFor(kind, lines), sent, kind);
        session.stop();
      }
      session.level = null;
      assert.deepEqual(sentFor('move', ['position startpos', 'go movetime 100']), off, 'full strength');
      // A restarted engine is told again.
      session.level = 2000;
      assert.equal(await session.start(1), true);
      const again = FakeWorker.last;
      session.search('move', ['position startpos', 'go movetime 100']);
      assert.deepEqual(again.lines.filter((l) => l.startsWith('setoption')), ['setoption name UCI_LimitStrength value true', 'setoption name UCI_Elo value 2000']);
    } finally {
      session.end();
    }
  });
});
