// The engine module on its own: a page that imports vexa-engine.mjs, sends uci, sets two threads
// and asks for a move.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Chess, normalizeMove } from 'chessops/chess';
import { parseUci } from 'chessops/util';
import { launch, missing, openPage, serveSite } from './browser.mjs';
import { version } from './version.mjs';

const why = missing();
let browser;
let site;

before(async () => {
  if (why) return;
  site = await serveSite();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  site?.server.close();
});

test('the module test page gets the uci reply and a legal move with two threads', { skip: why || false, timeout: 120000 }, async () => {
  const { page, errors } = await openPage(browser, `${site.url}module-test.html`);
  await page.waitForFunction(() => window.moduleOutcome !== undefined, { timeout: 90000 });
  const outcome = await page.evaluate(() => window.moduleOutcome);
  assert.equal(outcome.error, undefined);
  assert.equal(outcome.uciReply.at(-1), 'uciok');
  assert.ok(outcome.uciReply.includes(`id name Vexa ${version} wasm`));
  assert.ok(outcome.uciReply.some((l) => l.startsWith('option name Threads type spin')));
  // Threads 2 was taken: the engine says nothing when it takes a value and complains otherwise.
  assert.deepEqual(outcome.lines.filter((l) => !l.startsWith('info') && !l.startsWith('bestmove')), ['readyok']);
  const pos = Chess.default();
  pos.play(normalizeMove(pos, parseUci('e2e4')));
  const move = parseUci(outcome.bestmove ?? '');
  assert.ok(move && pos.isLegal(normalizeMove(pos, move)), `bestmove ${outcome.bestmove}`);
  // The search reached its depth, with the nodes of both threads counted.
  assert.ok(outcome.lines.some((l) => l.startsWith('info depth 12 ')), 'no depth 12 line');
  await page.close();
  assert.deepEqual(errors, []);
});

test('the module names every option whole, blanks and all', { skip: why || false, timeout: 60000 }, async () => {
  const { page, errors } = await openPage(browser, `${site.url}module-test.html`);
  const { reply, options } = await page.evaluate(async () => {
    const { createEngine } = await import('./vexa-engine.mjs');
    const engine = await createEngine();
    engine.terminate();
    return { reply: engine.uciReply, options: [...engine.options] };
  });
  for (const name of ['Move Overhead', 'Clear Hash', 'Hash', 'Threads', 'MultiPV']) assert.ok(options.includes(name), name);
  assert.ok(!options.includes('Move') && !options.includes('Clear'), options.join(', '));
  // One name for every option line of the reply, each its line's words up to "type".
  const lines = reply.filter((l) => l.startsWith('option name '));
  assert.equal(options.length, lines.length);
  for (const [i, name] of options.entries()) assert.ok(lines[i].startsWith(`option name ${name} type `), lines[i]);
  await page.close();
  assert.deepEqual(errors, []);
});
