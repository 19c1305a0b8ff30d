// The WebAssembly engine searches the same tree as the native one: node build-web/vexa.js and
// build/vexa-popcnt print the same lines for fixed-depth searches (Hash 16, one thread), apart
// from the time, and vexa-perft's WebAssembly build counts the same leaves. Under Node it reads
// the host's files by the same paths as the native engine.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { test } from 'node:test';
import { buildDir, web } from './browser.mjs';
import { version } from './version.mjs';

const nativeDir = resolve(process.env.VEXA_NATIVE_BUILD ?? join(web, '..', 'build'));
const nativeEngine = join(nativeDir, 'vexa-popcnt');
const nativePerft = join(nativeDir, 'vexa-perft');
const wasmEngine = join(buildDir, 'vexa.js');
const wasmPerft = join(buildDir, 'vexa-perft.js');
const singleEngine = join(buildDir, 'single', 'vexa-single.js');

// The shared data folder beside the checkout, as the native tests find it.
const tables = join(resolve(process.env.VEXA_SHARED_DIR ?? join(web, '..', '..', 'shared')), 'syzygy');

const skip = [nativeEngine, nativePerft, wasmEngine, wasmPerft, singleEngine].filter((f) => !existsSync(f));
const why = skip.length ? `missing ${skip.join(', ')} (build build/ natively and build-web/ first)` : false;

// Positions of different kinds: the opening, a tactical middle game full of castling and
// en-passant chances, a rook ending, a promotion race, a mate in two.
const SEARCHES = [
  { fen: null, depth: 11 },
  { fen: 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1', depth: 10 },
  { fen: '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1', depth: 14 },
  { fen: '8/P5k1/8/8/8/8/6Kp/8 w - - 0 1', depth: 12 },
  { fen: 'r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 1 1', depth: 6 },
];

const PERFTS = [
  { depth: 5, fen: null },
  { depth: 4, fen: 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1' },
  { depth: 5, fen: '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1' },
  { depth: 4, fen: 'r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1' },
];

// Runs one engine through the searches and gives back its info and bestmove lines, with the
// time words taken out.
function searchLines(command) {
  return new Promise((done, fail) => {
    const child = spawn(command[0], command.slice(1), { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = [];
    let partial = '';
    let step = 0;
    const send = (text) => child.stdin.write(`${text}\n`);
    const next = () => {
      if (step === SEARCHES.length) {
        send('quit');
        return;
      }
      const { fen, depth } = SEARCHES[step++];
      send('ucinewgame');
      send(fen ? `position fen ${fen}` : 'position startpos');
      send(`go depth ${depth}`);
    };
    child.stdout.on('data', (chunk) => {
      const parts = (partial + chunk).split('\n');
      partial = parts.pop();
      for (const line of parts) {
        if (line === 'readyok') next();
        // The lines of the root move being searched, and the progress lines, come after a while
        // on the clock: only the iteration results (with a score) and the move say what was
        // searched.
        else if ((line.startsWith('info') && line.includes(' score ')) || line.startsWith('bestmove')) {
          lines.push(line.replace(/ time \d+/, '').replace(/ nps \d+/, ''));
          if (line.startsWith('bestmove')) next();
        }
      }
    });
    child.on('error', fail);
    child.on('exit', (code) => (code === 0 ? done(lines) : fail(new Error(`${command.join(' ')} exited with ${code}`))));
    send('uci');
    send('setoption name Hash value 16');
    send('setoption name Threads value 1');
    send('isready');
  });
}

test('fixed-depth searches print the same lines as the native engine, with threads and on one', { skip: why, timeout: 300000 }, async () => {
  const [native, wasm, single] = await Promise.all([
    searchLines([nativeEngine]), searchLines(['node', wasmEngine]), searchLines(['node', singleEngine]),
  ]);
  assert.equal(native.filter((l) => l.startsWith('bestmove')).length, SEARCHES.length);
  assert.ok(native.some((l) => / nodes [1-9]\d{4,}/.test(l)), 'the searches are too small to tell anything');
  assert.deepEqual(wasm, native);
  assert.deepEqual(single, native);
});

test('perft counts the same leaves as the native program', { skip: why, timeout: 120000 }, () => {
  for (const { depth, fen } of PERFTS) {
    const args = fen ? [String(depth), fen] : [String(depth)];
    const native = execFileSync(nativePerft, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const wasm = execFileSync('node', [wasmPerft, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    assert.match(native, /Nodes searched: [1-9]/);
    assert.equal(wasm, native, `perft ${depth} ${fen ?? 'startpos'}`);
  }
});

test('both builds under plain node answer as a console program and end with their input', { skip: why }, () => {
  for (const engine of [wasmEngine, singleEngine]) {
    const out = execFileSync('node', [engine], { input: 'uci\nisready\n', encoding: 'utf8' });
    const lines = out.trim().split('\n');
    assert.equal(lines[0], `Vexa ${version} by Tarnwick`, engine);
    assert.ok(lines.includes('uciok'), engine);
    assert.equal(lines.at(-1), 'readyok', engine);
    assert.match(out, /option name Hash type spin default 128 min 1 max 2047\n/, engine);
  }
});

test('quit ends the one-thread build at once, with standard input still open', { skip: why, timeout: 30000 }, async () => {
  const child = spawn('node', [singleEngine], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (chunk) => {
    out += chunk;
    if (out.includes('readyok') && !out.includes('quit sent')) {
      out += 'quit sent';
      child.stdin.write('go infinite\nquit\n');
    }
  });
  child.stdin.write('uci\nisready\n');
  const code = await new Promise((done) => child.on('exit', done));
  assert.equal(code, 0);
  assert.doesNotMatch(out, /bestmove/);
});

// The answers to `setoption name Hash` and to a search after it, as lines. The input comes all
// at once, so the last isready stops the search wherever it is: its move is not compared.
function hashAnswers(command, values) {
  const input = values.map((v) => `setoption name Hash value ${v}\nisready\n`).join('') +
    'position startpos\ngo depth 4\nisready\n';
  return execFileSync(command[0], [...command.slice(1)], { input, encoding: 'utf8' })
    .split('\n').filter((l) => l && !l.startsWith('info') && !l.startsWith('Vexa '))
    .map((l) => (/^bestmove [a-h][1-8][a-h][1-8]$/.test(l) ? 'bestmove' : l));
}

test('a Hash the browser build cannot give is refused as the native build refuses one', { skip: why, timeout: 60000 }, () => {
  const refused = 'Fatal error: unable to allocate memory for transposition table';
  // Sizes both builds refuse get the same answer from both.
  const common = ['0', '-5', 'abc', '131073'];
  assert.deepEqual(hashAnswers(['node', wasmEngine], common), hashAnswers([nativeEngine], common));
  // The browser build's own limit: its largest size is taken, the next is refused, and the
  // engine plays on with the table it has.
  const lines = hashAnswers(['node', wasmEngine], ['2047', '2048', '4096', '16']);
  assert.deepEqual(lines.slice(0, 5), ['readyok', refused, 'readyok', refused, 'readyok']);
  assert.deepEqual(lines.slice(5), ['readyok', 'bestmove', 'readyok']);
});

// What an engine says to a SyzygyPath, started in the folder `cwd`, and its move where the
// tables know the answer (without them the engine plays another).
function tablebaseAnswer(command, path, cwd) {
  const input = `setoption name SyzygyPath value ${path}\nisready\n` +
    'position fen 8/8/8/4k3/8/8/3QK3/8 w - - 0 1\ngo depth 6\n';
  return execFileSync(command[0], command.slice(1), { input, encoding: 'utf8', cwd })
    .split('\n').filter((l) => l.startsWith('Found ') || l.startsWith('info string') || l.startsWith('bestmove'));
}

test('under plain node both builds find the host\'s tables by the path typed, as natively', {
  skip: why || (existsSync(tables) ? false : `no ${tables}: the shared data folder beside the checkout is absent`),
  timeout: 120000,
}, () => {
  // The real path, one relative to the folder the engine starts in, and links to the folder
  // with an absolute and a relative target, as a user's own folder of tables may be.
  const links = mkdtempSync(join(tmpdir(), 'vexa-tables-'));
  try {
    symlinkSync(tables, join(links, 'absolute'));
    symlinkSync(relative(links, tables), join(links, 'relative'));
    const cases = [[tables, web], ['syzygy', dirname(tables)], [join(links, 'absolute'), web], ['relative', links]];
    for (const [path, cwd] of cases) {
      const native = tablebaseAnswer([nativeEngine], path, cwd);
      assert.equal(native.length, 2, native.join('\n'));
      assert.match(native[0], /^Found [1-9]\d* tablebases\.$/);
      for (const engine of [wasmEngine, singleEngine]) {
        assert.deepEqual(tablebaseAnswer(['node', engine], path, cwd), native, `${engine} with ${path} in ${cwd}`);
      }
    }
  } finally {
    rmSync(links, { recursive: true, force: true });
  }
});
