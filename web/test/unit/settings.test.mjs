// The settings' limits: the thread clamp (the engine module's, which the page uses too), Hash up
// to what the engine declares, the number of lines, and the game's choices.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { clampThreads as moduleClamp } from '../../vexa-engine.mjs';
import {
  MULTIPV_MAX, clampHash, clampMultiPv, clampThreads, engineSummary, hashMax, readTimeControl, threadsNote, userColor,
} from '../../page/settings.js';
import { version } from '../version.mjs';

describe('the settings', () => {
  test('a thread count is a whole number from 1 up to what the device offers', () => {
    for (const [asked, max, given] of [
      [1, 8, 1], [2, 8, 2], [8, 8, 8], [999, 8, 8], [0, 8, 1], [-3, 8, 1], [2.7, 8, 2], [0.5, 8, 1],
      [NaN, 8, 1], [Number(''), 8, 1], [Infinity, 8, 8], [4, 1, 1],
    ]) {
      assert.equal(clampThreads(asked, max), given, `${asked} of ${max}`);
    }
    // The page's clamp is the module's own; without cross-origin isolation (as under Node) it gives one thread.
    assert.equal(clampThreads, moduleClamp);
    assert.equal(clampThreads(16), 1);
  });

  test('Hash goes up to the most the engine declares, without a limit while none is known', () => {
    for (const [asked, max, given] of [
      [64, '2047', 64], [5000, '2047', 2047], [5000, '', 5000], [0, '2047', 1], [12.9, '', 12], [NaN, '2047', 1], [3000, 2047, 2047],
    ]) {
      assert.equal(clampHash(asked, max), given, `${asked} of ${max}`);
    }
  });

  test('the lines shown go from 1 to five', () => {
    assert.equal(MULTIPV_MAX, 5);
    for (const [asked, given] of [[1, 1], [3, 3], [5, 5], [9, 5], [0, 1], [NaN, 1], [2.5, 2]]) {
      assert.equal(clampMultiPv(asked), given, String(asked));
    }
  });

  test('the engine\'s Hash limit is read from its reply to uci', () => {
    for (const [reply, max] of [
      [['id name Vexa', 'option name Hash type spin default 16 min 1 max 2047', 'uciok'], 2047],
      [['option name Threads type spin default 1 min 1 max 1024', 'option name Hash type spin default 16 min 1 max 33554432'], 33554432],
      [['option name Threads type spin default 1 min 1 max 1024', 'uciok'], null],
      [[], null],
    ]) {
      assert.equal(hashMax(reply), max, reply.join(' | '));
    }
  });

  test('a time choice is a fixed time a move or a clock with its increment', () => {
    for (const [value, control] of [
      ['move:200', { kind: 'move', ms: 200 }],
      ['move:10000', { kind: 'move', ms: 10000 }],
      ['clock:60:0', { kind: 'clock', base: 60000, inc: 0 }],
      ['clock:180:2', { kind: 'clock', base: 180000, inc: 2000 }],
      ['clock:900:10', { kind: 'clock', base: 900000, inc: 10000 }],
    ]) {
      assert.deepEqual(readTimeControl(value), control, value);
    }
  });

  test('the colour chosen, or one by chance', () => {
    for (const [choice, random, color] of [
      ['white', 0.9, 'white'], ['black', 0.1, 'black'], ['random', 0.1, 'white'], ['random', 0.49, 'white'], ['random', 0.5, 'black'],
    ]) {
      assert.equal(userColor(choice, () => random), color, `${choice} ${random}`);
    }
  });

  test('what the page says of the engine and the threads', () => {
    const name = `Vexa ${version} wasm`;
    assert.equal(engineSummary(name, 1), `${name} · 1 thread`);
    assert.equal(engineSummary(name, 4), `${name} · 4 threads`);
    assert.equal(threadsNote(true, 12), 'This device offers up to 12 threads.');
    assert.equal(threadsNote(false, 1), 'Without cross-origin isolation the engine has one thread.');
  });
});
