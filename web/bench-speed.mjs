// Nodes per second of the WebAssembly engine against the native one, under Node and in headless
// Chromium, in one run: every search is made by all sides at once (native, Node, Chromium, and
// with one thread the one-thread build under Node), each pinned to processors of its own, so that
// a change in the machine's load falls on all of them alike; the ratio is taken search by search.
//
//   node web/bench-speed.mjs [--threads 1,4] [--movetime 3000] [--rounds 2]
//                            [--native build/vexa-popcnt] [--cpus 1:8/9/10/11,4:0-3/4-7/8-11]
//
// --cpus gives, for each thread count, the processors (taskset lists, without commas) of the
// native side, of Node, of Chromium and, with one thread, of the one-thread build; the lists
// may not share a processor. Each search is a fresh engine with Hash 16 after ucinewgame, as a
// GUI starts it; once every side has answered isready, all get their `go` together. A search's
// speed is the nodes and time of its last info line.
import { spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';
import { buildDir, chromiumArgs, chromiumPath, serveSite, web } from './test/browser.mjs';

const FENS = [
  'r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4',
  'r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9',
  'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
  '2r2rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 13',
];

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const threadCounts = option('--threads', '1,4').split(',').map(Number);
const movetime = Number(option('--movetime', '3000'));
const rounds = Number(option('--rounds', '2'));
const native = resolve(option('--native', join(web, '..', 'build', 'vexa-popcnt')));
const SIDES = ['native', 'node', 'chromium', 'single'];
const cpuOption = option('--cpus', '1:8/9/10/11,4:0-3/4-7/8-11');

// The processors of a taskset list such as 5, 4-7 or 0-6:2.
function processors(list) {
  const at = /^(\d+)(?:-(\d+)(?::(\d+))?)?$/.exec(list);
  if (!at) return null;
  const first = Number(at[1]);
  const last = at[2] === undefined ? first : Number(at[2]);
  const step = at[3] === undefined ? 1 : Number(at[3]);
  if (last < first || step < 1) return null;
  const all = [];
  for (let cpu = first; cpu <= last; cpu += step) all.push(cpu);
  return all;
}

function refuse(text) {
  console.error(`bench-speed.mjs: ${text}`);
  process.exit(2);
}

const cpus = Object.fromEntries(cpuOption.split(',').map((entry) => {
  const colon = entry.indexOf(':');
  const threads = Number(entry.slice(0, colon));
  const lists = colon < 0 ? [] : entry.slice(colon + 1).split('/');
  const wanted = threads === 1 ? '3 or 4' : '3';
  if (!Number.isInteger(threads) || threads < 1) refuse(`--cpus ${entry}: no thread count before the colon`);
  if (lists.length < 3 || lists.length > (threads === 1 ? 4 : 3)) {
    refuse(`--cpus ${entry}: the sides run at once, so give ${wanted} processor lists ` +
      '(native/node/chromium, and with one thread /the one-thread build)');
  }
  const seen = new Set();
  for (const [i, list] of lists.entries()) {
    const set = processors(list);
    if (!set) refuse(`--cpus ${entry}: ${list} is no processor list (N, N-M or N-M:STEP)`);
    // Threads that share a processor would measure the sharing.
    if (set.length < (SIDES[i] === 'single' ? 1 : threads)) refuse(`--cpus ${entry}: ${list} has fewer processors than ${threads} threads`);
    for (const cpu of set) {
      if (seen.has(cpu)) refuse(`--cpus ${entry}: processor ${cpu} is in two lists`);
      seen.add(cpu);
    }
  }
  return [threads, Object.fromEntries(lists.map((list, i) => [SIDES[i], list]))];
}));
for (const threads of threadCounts) if (!cpus[threads]) refuse(`--cpus gives no processors for ${threads} threads`);

const lastInfo = (line, last) =>
  line.startsWith('info depth') && / nodes \d+/.test(line) && / time \d+/.test(line) ? line : last;

function speedOf(line) {
  if (!line) return null;
  const nodes = Number(/ nodes (\d+)/.exec(line)[1]);
  const time = Number(/ time (\d+)/.exec(line)[1]);
  return { nodes, time, nps: (nodes * 1000) / Math.max(time, 1) };
}

// Engines still running, ended when the run stops on a fault.
const children = new Set();

// A console engine started under taskset, fresh for one search: resolves once it is ready, with
// go(fen), which starts the search and resolves with its speed.
function consoleSide(command, cpuList, threads) {
  return new Promise((ready, fail) => {
    const child = spawn('taskset', ['-c', cpuList, ...command], { stdio: ['pipe', 'pipe', 'ignore'] });
    children.add(child);
    child.on('exit', () => children.delete(child));
    let last = null;
    let partial = '';
    let finished = null;
    let failed = fail;
    const result = new Promise((done, failSearch) => {
      finished = done;
      child.on('exit', (code, signal) => {
        const why = new Error(`${command.join(' ')} ended (${signal ?? code}) before its bestmove`);
        failed(why);
        failSearch(why);
      });
    });
    result.catch(() => {});
    child.stdout.on('data', (chunk) => {
      const lines = (partial + chunk).split('\n');
      partial = lines.pop();
      for (const line of lines) {
        last = lastInfo(line, last);
        if (line === 'readyok') {
          ready({
            go(fen) {
              failed = () => {};
              child.stdin.write(`position fen ${fen}\ngo movetime ${movetime}\n`);
              return result;
            },
          });
        }
        if (line.startsWith('bestmove')) {
          finished(speedOf(last));
          child.stdin.write('quit\n');
        }
      }
    });
    child.on('error', (error) => failed(error));
    child.stdin.on('error', () => {});
    child.stdin.write(`uci\nsetoption name Hash value 16\nsetoption name Threads value ${threads}\nucinewgame\nisready\n`);
  });
}

// Chromium started under taskset through a small wrapper, so that all its processes keep the
// processors it was given.
async function launchPinned(cpuList) {
  const dir = mkdtempSync(join(tmpdir(), 'vexa-speed-'));
  const wrapper = join(dir, 'chromium');
  writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${cpuList} ${chromiumPath()} "$@"\n`);
  chmodSync(wrapper, 0o755);
  const browser = await puppeteer.launch({ executablePath: wrapper, args: chromiumArgs(join(dir, 'profile')), headless: true });
  return { browser, done: async () => { await browser.close(); rmSync(dir, { recursive: true, force: true }); } };
}

// The engine module in the page, fresh for one search, like consoleSide.
async function browserSide(page, threads) {
  await page.evaluate(async (threads) => {
    const { createEngine } = await import('./vexa-engine.mjs');
    const engine = await createEngine({ threads });
    const side = { engine, last: null };
    engine.onLine((l) => {
      if (l.startsWith('info depth') && / nodes \d+/.test(l) && / time \d+/.test(l)) side.last = l;
    });
    engine.send('setoption name Hash value 16');
    engine.send('ucinewgame');
    engine.send('isready');
    await engine.waitFor((l) => l === 'readyok');
    window.vexaSpeedSide = side;
  }, threads);
  return {
    go: async (fen) => speedOf(await page.evaluate(async (fen, movetime) => {
      const { engine } = window.vexaSpeedSide;
      engine.send(`position fen ${fen}`);
      engine.send(`go movetime ${movetime}`);
      await engine.waitFor((l) => l.startsWith('bestmove'), movetime + 30000);
      engine.terminate();
      return window.vexaSpeedSide.last;
    }, fen, movetime)),
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const range = (values) => `${median(values).toFixed(3)} ` +
  `(${Math.min(...values).toFixed(3)}..${Math.max(...values).toFixed(3)})`;

let launched = null;
const site = await serveSite();
console.log(`${new Date().toISOString()} movetime ${movetime} ms, ${FENS.length} positions x ${rounds} rounds, all sides at once`);
console.log(`native: ${native}; WebAssembly: ${buildDir}/vexa.js`);
try {
  for (const threads of threadCounts) {
    const sets = cpus[threads];
    // The one-thread build (for pages without isolation) has one thread only.
    const single = threads === 1 && sets.single !== undefined;
    launched = await launchPinned(sets.chromium);
    const { browser } = launched;
    const page = await browser.newPage();
    await page.goto(`${site.url}module-test.html`, { waitUntil: 'load' });
    const ratios = { node: [], chromium: [], single: [] };
    const sums = { native: 0, node: 0, chromium: 0, single: 0 };
    for (let round = 0; round < rounds; round++) {
      for (const fen of FENS) {
        const sides = await Promise.all([
          consoleSide([native], sets.native, threads),
          consoleSide([process.execPath, join(buildDir, 'vexa.js')], sets.node, threads),
          browserSide(page, threads),
          ...(single ? [consoleSide([process.execPath, join(buildDir, 'single', 'vexa-single.js')], sets.single, 1)] : []),
        ]);
        const [a, b, c, d] = await Promise.all(sides.map((side) => side.go(fen)));
        if (!a || !b || !c || (single && !d)) throw new Error(`a search gave no info line: ${fen}`);
        ratios.node.push(b.nps / a.nps);
        ratios.chromium.push(c.nps / a.nps);
        sums.native += a.nps;
        sums.node += b.nps;
        sums.chromium += c.nps;
        if (d) {
          ratios.single.push(d.nps / a.nps);
          sums.single += d.nps;
        }
        console.log(`threads ${threads}  native ${Math.round(a.nps)}  node ${Math.round(b.nps)}  chromium ${Math.round(c.nps)}` +
          (d ? `  one-thread build ${Math.round(d.nps)}` : '') + '  nps');
      }
    }
    const n = ratios.node.length;
    console.log(`threads ${threads} (at once: native on cpus ${sets.native}, node on ${sets.node}, chromium on ${sets.chromium}` +
      (single ? `, one-thread build on ${sets.single}` : '') + '): ' +
      `mean nps native ${Math.round(sums.native / n)}, node ${Math.round(sums.node / n)}, chromium ${Math.round(sums.chromium / n)}` +
      (single ? `, one-thread build ${Math.round(sums.single / n)}` : '') + '; ' +
      `median ratio node/native ${range(ratios.node)}, chromium/native ${range(ratios.chromium)}` +
      (single ? `, one-thread build under node/native ${range(ratios.single)}` : ''));
    await launched.done();
    launched = null;
  }
} finally {
  for (const child of children) child.kill();
  await launched?.done();
  site.server.close();
}
