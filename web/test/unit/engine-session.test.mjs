// The page's engine session over the real engine module, whose Web Worker is a stand-in here:
// the stop guard, which bestmove answers the page, the watch that calls a silent engine stuck,
// and restarts.
import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { createEngine } from '../../vexa-engine.mjs';
import { EngineSession, NOT_ANSWERING, engineMessage } from '../../page/engine-session.js';

// A stand-in for the engine's worker: it answers uci and isready, a fixed-time search at once
// and an infinite one on stop. Every line it is sent is in `lines`. `silent` stops its answers
// to pings; `hold` keeps it from answering fixed-time searches.
class FakeWorker {
  static made = [];

  constructor() {
    this.lines = [];
    this.silent = false;
    this.hold = false;
    this.terminated = false;
    this.searching = 0;
    FakeWorker.made.push(this);
  }

  out(data) {
    setImmediate(() => {
      if (!this.terminated) this.onmessage?.({ data });
    });
  }

  line(text) {
    this.out({ type: 'line', line: text });
  }

  postMessage(message) {
    assert.equal(this.terminated, false, 'a message to an ended worker');
    if (message.type === 'ping') {
      if (!this.silent) this.out({ type: 'pong', id: message.id });
      return;
    }
    if (message.type === 'files') {
      this.out({ type: 'files', dir: message.dir, count: message.files.length });
      return;
    }
    const line = message.line;
    this.lines.push(line);
    if (line === 'uci') ['id name Stand-in', 'option name Hash type spin default 16 min 1 max 2047', 'uciok'].forEach((l) => this.line(l));
    else if (line === 'isready') this.line('readyok');
    else if (line.startsWith('go movetime') && !this.hold) this.line('bestmove e2e4');
    else if (line.startsWith('go')) this.searching++;
    else if (line === 'stop' && this.searching > 0) {
      this.searching--;
      this.line('bestmove d2d4');
    }
  }

  crash(text) {
    this.out({ type: 'crash', text });
  }

  terminate() {
    this.terminated = true;
  }
}

globalThis.Worker = FakeWorker;

const settle = () => new Promise((done) => setTimeout(done, 20));

// Waits until TEST() holds, for at most MS milliseconds.
async function until(test, ms) {
  for (const end = Date.now() + ms; !test() && Date.now() < end;) await settle();
}
const sessions = [];

// A started session, with what it told the page: bestmoves, info lines, messages and faults.
async function started(options = {}) {
  const told = { bestmove: [], info: [], message: [], fault: [] };
  const on = Object.fromEntries(Object.keys(told).map((k) => [k, (...args) => told[k].push(args.length > 1 ? args : args[0])]));
  const session = new EngineSession({ createEngine, on, ...options });
  sessions.push(session);
  assert.equal(await session.start(1, options.configure), true);
  const worker = FakeWorker.made.at(-1);
  return { session, worker, told, sent: () => worker.lines.slice(worker.lines.indexOf('isready') + 1) };
}

afterEach(() => {
  for (const session of sessions.splice(0)) session.end();
});

describe('the engine session', () => {
  test('a start sends uci, the settings, a new game and isready, and ends ready', async () => {
    const { session, worker } = await started({ configure: (engine) => engine.send('setoption name Hash value 64') });
    assert.deepEqual(worker.lines, ['uci', 'setoption name Hash value 64', 'ucinewgame', 'isready']);
    assert.equal(session.state, 'ready');
    assert.equal(session.busy, false);
  });

  test('stop is sent only while a search of the kind named is out', async () => {
    const position = 'position startpos';
    for (const [name, act, lines] of [
      ['idle', (s) => s.stop(), []],
      ['idle, a move asked', (s) => s.stop('move'), []],
      ['an analysis', (s) => {
        s.search('analysis', [position, 'go infinite']);
        s.stop();
      }, [position, 'go infinite', 'stop']],
      ['an analysis, a move search asked', (s) => {
        s.search('analysis', [position, 'go infinite']);
        s.stop('move');
      }, [position, 'go infinite']],
      ['a move search', (s) => {
        s.search('move', [position, 'go wtime 1000 btime 1000 winc 0 binc 0']);
        s.stop('move');
      }, [position, 'go wtime 1000 btime 1000 winc 0 binc 0', 'stop']],
      ['a search answered', async (s) => {
        s.search('move', [position, 'go movetime 100']);
        await settle();
        s.stop();
      }, [position, 'go movetime 100']],
      ['an analysis stopped and answered', async (s) => {
        s.search('analysis', [position, 'go infinite']);
        s.stop();
        await settle();
        s.stop();
      }, [position, 'go infinite', 'stop']],
    ]) {
      const { session, sent } = await started();
      await act(session);
      assert.deepEqual(sent(), lines, name);
      session.end();
    }
  });

  test('only the last search sent is answered to the page', async () => {
    const { session, told } = await started();
    session.search('analysis', ['position startpos', 'go infinite']);
    session.stop();
    session.search('analysis', ['position startpos moves e2e4', 'go infinite']);
    await settle();
    // The first search's bestmove came; the page hears nothing of it.
    assert.deepEqual(told.bestmove, []);
    assert.equal(session.busy, true);
    session.stop();
    await settle();
    assert.deepEqual(told.bestmove, [['analysis', 'd2d4']]);
    assert.equal(session.busy, false);
    session.search('move', ['position startpos', 'go movetime 10']);
    await settle();
    assert.deepEqual(told.bestmove.at(-1), ['move', 'e2e4']);
  });

  test('info lines reach the page, with their search\'s kind, only while an analysis or a review is the one search out', async () => {
    const { session, worker, told } = await started();
    const info = 'info depth 5 score cp 20 nodes 100 time 1 pv e2e4';
    worker.line(info); // no search
    session.search('move', ['position startpos', 'go wtime 1000 btime 1000 winc 0 binc 0']);
    worker.line(info); // a move search
    session.search('analysis', ['position startpos', 'go infinite']);
    worker.line(info); // an analysis, behind a move search not yet answered
    await settle();
    session.stop(); // the stand-in answers the move search
    await settle();
    worker.line(`${info} e7e5`);
    await settle();
    worker.line(info); // the analysis's last line, come once a review is sent behind it
    session.stop();
    session.search('review', ['position startpos', 'go depth 5']);
    await settle();
    worker.line(`${info} d7d5`);
    await settle();
    assert.deepEqual(told.info, [[`${info} e7e5`, 'analysis'], [`${info} d7d5`, 'review']]);
  });

  test('the engine\'s own messages are named for the page', async () => {
    for (const [line, kind] of [
      ['Found 2 tablebases.', 'tablebases'],
      ['info string Found 5 tablebases', 'tablebases'],
      ['Unable to open tablebases in /nowhere', 'tablebases'],
      ['Unknown option: Foo', 'complaint'],
      ['Invalid fen 8/8 w', 'complaint'],
      ['Fatal error: out of memory', 'complaint'],
      ['Unable to allocate 4096 MiB', 'complaint'],
      ['info string NNUE evaluation off', null],
      ['info depth 5 score cp 20 pv e2e4', null],
      ['readyok', null],
      ['Found tablebases', null],
    ]) {
      assert.equal(engineMessage(line), kind, line);
    }
    const { worker, told } = await started();
    worker.line('Found 2 tablebases.');
    worker.line('Unknown option: Foo');
    worker.line('info string hello');
    await settle();
    assert.deepEqual(told.message, [['tablebases', 'Found 2 tablebases.'], ['complaint', 'Unknown option: Foo']]);
  });

  test('a crash is a fault: the worker is ended, nothing more is sent, and the searches are dropped', async () => {
    const { session, worker, told } = await started();
    session.search('analysis', ['position startpos', 'go infinite']);
    worker.crash('RuntimeError: unreachable');
    await settle();
    assert.equal(session.state, 'fault');
    assert.deepEqual(told.fault, ['The engine stopped: RuntimeError: unreachable You can restart it; the game is kept.']);
    assert.equal(worker.terminated, true);
    assert.equal(session.busy, false);
    // The stand-in fails the test on any message after its end.
    session.stop();
    session.setOption('Hash', 32);
  });

  test('a silent engine, or one that lets a move search run past its time, is called stuck', async () => {
    for (const [name, pingWaitMs, act] of [
      ['no answer to a ping', 30, ({ worker }) => {
        worker.silent = true;
      }],
      ['a move search past its deadline', 5000, ({ session, worker, clock }) => {
        worker.hold = true;
        session.search('move', ['position startpos', 'go movetime 1000'], session.moveDeadline(1000));
        clock.now += 6001;
      }],
    ]) {
      const clock = { now: 0 };
      const timing = { pingEveryMs: 10, pingWaitMs, readyWaitMs: 1000, moveGraceMs: 5000 };
      const run = await started({ timing, now: () => clock.now });
      // Ready (started() saw to it), and no ping has gone out yet.
      act({ ...run, clock });
      await until(() => run.session.state === 'fault', 5000);
      assert.equal(run.session.state, 'fault', name);
      assert.deepEqual(run.told.fault, [NOT_ANSWERING], name);
      assert.equal(run.worker.terminated, true, name);
    }
  });

  test('a move search within its deadline is no fault', async () => {
    const clock = { now: 0 };
    const timing = { pingEveryMs: 10, pingWaitMs: 5000, readyWaitMs: 1000, moveGraceMs: 5000 };
    const { session, worker } = await started({ timing, now: () => clock.now });
    worker.hold = true;
    session.search('move', ['position startpos', 'go movetime 1000'], session.moveDeadline(1000));
    clock.now += 5999;
    await new Promise((done) => setTimeout(done, 100));
    assert.equal(session.state, 'ready');
  });

  test('a restart ends the old worker and takes up on a new one', async () => {
    const { session, worker } = await started();
    worker.crash('gone');
    await settle();
    assert.equal(session.state, 'fault');
    assert.equal(await session.start(2), true);
    const next = FakeWorker.made.at(-1);
    assert.notEqual(next, worker);
    assert.equal(session.state, 'ready');
    session.search('analysis', ['position startpos', 'go infinite']);
    session.stop();
    assert.deepEqual(next.lines.slice(-3), ['position startpos', 'go infinite', 'stop']);
    // A start while ready replaces the engine there is too.
    assert.equal(await session.start(1), true);
    assert.equal(next.terminated, true);
  });

  test('of two starts at once the second has the engine, and the first\'s worker is ended', async () => {
    for (const during of ['the uci reply', 'the settings']) {
      const session = new EngineSession({ createEngine });
      sessions.push(session);
      const before = FakeWorker.made.length;
      let next;
      const first = session.start(1, () => {
        if (during === 'the settings') next = session.start(1);
      });
      if (during === 'the uci reply') next = session.start(1);
      assert.deepEqual([await first, await next], [false, true], during);
      const workers = FakeWorker.made.slice(before);
      assert.deepEqual(workers.map((w) => w.terminated), [true, false], during);
      assert.equal(session.state, 'ready', during);
    }
  });

  test('an engine that does not start is a fault, said in words', async () => {
    const session = new EngineSession({
      createEngine: () => Promise.reject(new Error('the engine did not answer in time')),
      on: { fault: (text) => told.push(text) },
    });
    const told = [];
    assert.equal(await session.start(1), false);
    assert.equal(session.state, 'fault');
    assert.deepEqual(told, ['The engine did not start: the engine did not answer in time']);
  });
});
