// Nodes per second of the WebAssembly engine against the native one, under Node and in headless
// Chromium, in one run: every search is made by each side in turn (native, Node, Chromium, and
// with one thread the one-thread build under Node), each pinned to its own processors, and the
// ratio is taken search by search.
//
//   node web/bench-speed.mjs [--threads 1,4] [--movetime 3000] [--rounds 2]
//                            [--native build/vexa-popcnt] [--cpus 1:4/5,4:4-7/8-11]
//
// --cpus gives, for each thread count, the processors of the native side and of the WebAssembly
// side (taskset lists). Each search is a fresh engine with Hash 16 after ucinewgame, as a GUI
// starts it; its speed is the nodes and time of its last info line.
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
const cpus = Object.fromEntries(option('--cpus', '1:4/5,4:4-7/8-11').split(',').map((entry) => {
  const [threads, sets] = entry.split(':');
  const [a, b] = sets.split('/');
  return [Number(threads), { native: a, wasm: b }];
}));

const lastInfo = (line, last) =>
  line.startsWith('info depth') && / nodes \d+/.test(line) && / time \d+/.test(line) ? line : last;

function speedOf(line) {
  if (!line) return null;
  const nodes = Number(/ nodes (\d+)/.exec(line)[1]);
  const time = Number(/ time (\d+)/.exec(line)[1]);
  return { nodes, time, nps: (nodes * 1000) / Math.max(time, 1) };
}

// One search by a console engine started under taskset.
function consoleSearch(command, cpuList, fen, threads) {
  return new Promise((done, fail) => {
    const child = spawn('taskset', ['-c', cpuList, ...command], { stdio: ['pipe', 'pipe', 'ignore'] });
    let last = null;
    let partial = '';
    child.stdout.on('data', (chunk) => {
      const lines = (partial + chunk).split('\n');
      partial = lines.pop();
      for (const line of lines) {
        last = lastInfo(line, last);
        if (line === 'readyok') child.stdin.write(`position fen ${fen}\ngo movetime ${movetime}\n`);
        if (line.startsWith('bestmove')) child.stdin.write('quit\n');
      }
    });
    child.on('error', fail);
    child.on('exit', () => done(speedOf(last)));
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

async function browserSearch(page, fen, threads) {
  const line = await page.evaluate(async (fen, movetime, threads) => {
    const { createEngine } = await import('./vexa-engine.mjs');
    const engine = await createEngine({ threads });
    let last = null;
    engine.onLine((l) => {
      if (l.startsWith('info depth') && / nodes \d+/.test(l) && / time \d+/.test(l)) last = l;
    });
    engine.send('setoption name Hash value 16');
    engine.send('ucinewgame');
    engine.send('isready');
    await engine.waitFor((l) => l === 'readyok');
    engine.send(`position fen ${fen}`);
    engine.send(`go movetime ${movetime}`);
    await engine.waitFor((l) => l.startsWith('bestmove'), movetime + 30000);
    engine.terminate();
    return last;
  }, fen, movetime, threads);
  return speedOf(line);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const site = await serveSite();
console.log(`${new Date().toISOString()} movetime ${movetime} ms, ${FENS.length} positions x ${rounds} rounds`);
console.log(`native: ${native}; WebAssembly: ${buildDir}/vexa.js`);
try {
  for (const threads of threadCounts) {
    const sets = cpus[threads];
    const { browser, done } = await launchPinned(sets.wasm);
    const page = await browser.newPage();
    await page.goto(`${site.url}module-test.html`, { waitUntil: 'load' });
    const ratios = { node: [], chromium: [], single: [] };
    const sums = { native: 0, node: 0, chromium: 0 };
    for (let round = 0; round < rounds; round++) {
      for (const fen of FENS) {
        const a = await consoleSearch([native], sets.native, fen, threads);
        const b = await consoleSearch(['node', join(buildDir, 'vexa.js')], sets.wasm, fen, threads);
        const c = await browserSearch(page, fen, threads);
        // The one-thread build (for pages without isolation) has one thread only.
        const d = threads === 1 ? await consoleSearch(['node', join(buildDir, 'single', 'vexa-single.js')], sets.wasm, fen, 1) : null;
        if (!a || !b || !c || (threads === 1 && !d)) throw new Error(`a search gave no info line: ${fen}`);
        ratios.node.push(b.nps / a.nps);
        ratios.chromium.push(c.nps / a.nps);
        if (d) ratios.single.push(d.nps / a.nps);
        sums.native += a.nps;
        sums.node += b.nps;
        sums.chromium += c.nps;
        console.log(`threads ${threads}  native ${Math.round(a.nps)}  node ${Math.round(b.nps)}  chromium ${Math.round(c.nps)}  nps`);
      }
    }
    const n = ratios.node.length;
    console.log(`threads ${threads} (native on cpus ${sets.native}, WebAssembly on ${sets.wasm}): ` +
      `mean nps native ${Math.round(sums.native / n)}, node ${Math.round(sums.node / n)}, chromium ${Math.round(sums.chromium / n)}; ` +
      `median ratio node/native ${median(ratios.node).toFixed(3)} ` +
      `(${Math.min(...ratios.node).toFixed(3)}..${Math.max(...ratios.node).toFixed(3)}), ` +
      `chromium/native ${median(ratios.chromium).toFixed(3)} ` +
      `(${Math.min(...ratios.chromium).toFixed(3)}..${Math.max(...ratios.chromium).toFixed(3)})` +
      (ratios.single.length ? `, one-thread build under node/native ${median(ratios.single).toFixed(3)} ` +
        `(${Math.min(...ratios.single).toFixed(3)}..${Math.max(...ratios.single).toFixed(3)})` : ''));
    await done();
  }
} finally {
  site.server.close();
}
