// The clock arithmetic: a clock starts with the game's first move, each move adds the
// increment, and a flag falls at zero.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Clock, clockText, goLine } from '../../page/clocks.js';

// A clock on a clock of the test's own: at(ms) sets the time.
function clockAt(base, inc) {
  let now = 0;
  const clock = new Clock(base, inc, () => now);
  return { clock, at: (ms) => (now = ms) };
}

describe('the clocks', () => {
  test('no clock runs before the first move, and the first move takes none of its mover\'s time', () => {
    const { clock, at } = clockAt(180000, 2000);
    assert.equal(clock.start('white'), false);
    at(60000);
    assert.equal(clock.tick(), null);
    assert.deepEqual([clock.white, clock.black, clock.side], [180000, 180000, null]);
    assert.equal(clock.moved('white'), null);
    assert.deepEqual([clock.white, clock.black], [182000, 180000]);
    assert.equal(clock.start('black'), true);
    at(61500);
    clock.tick();
    assert.deepEqual([clock.white, clock.black, clock.side], [182000, 178500, 'black']);
  });

  test('each move takes its thinking time off its side and adds the increment', () => {
    // [mover, time of the move]: White's first move at 1 s, then each side thinks in turn.
    for (const [name, base, inc, moves, left] of [
      ['3+2', 180000, 2000, [['white', 1000], ['black', 11000], ['white', 14000], ['black', 15500]], [181000, 172500]],
      ['1+0', 60000, 0, [['white', 0], ['black', 30000], ['white', 30250]], [59750, 30000]],
      ['15+10', 900000, 10000, [['white', 5000], ['black', 65000]], [910000, 850000]],
    ]) {
      const { clock, at } = clockAt(base, inc);
      for (const [mover, time] of moves) {
        at(time);
        assert.equal(clock.moved(mover), null, name);
        clock.start(mover === 'white' ? 'black' : 'white');
      }
      assert.deepEqual([clock.white, clock.black], left, name);
    }
  });

  test('a flag falls when the time runs out, before any increment, and the clock shows 0', () => {
    for (const [name, thinks, flag] of [
      ['by a tick', 'tick', 'black'],
      ['by a move made too late', 'moved', 'black'],
    ]) {
      const { clock, at } = clockAt(60000, 5000);
      clock.moved('white');
      clock.start('black');
      at(59999);
      assert.equal(clock.tick(), null, name);
      at(60001);
      assert.equal(thinks === 'tick' ? clock.tick() : clock.moved('black'), flag, name);
      assert.equal(clock.black, 0, name);
    }
  });

  test('a clock halted stands still, and starts again on the side asked', () => {
    const { clock, at } = clockAt(60000, 0);
    clock.moved('white');
    clock.start('black');
    at(1000);
    clock.tick();
    clock.halt();
    at(50000);
    assert.equal(clock.tick(), null);
    assert.equal(clock.black, 59000);
    clock.start('black');
    at(51000);
    clock.tick();
    assert.equal(clock.black, 58000);
  });

  test('time left is written in minutes and seconds, with tenths under ten seconds', () => {
    for (const [ms, text] of [
      [180000, '3:00'], [182000, '3:02'], [61000, '1:01'], [59999, '0:59'], [10000, '0:10'],
      [9999, '0:09.9'], [9400, '0:09.4'], [50, '0:00.0'], [0, '0:00.0'], [-300, '0:00.0'], [3600000, '60:00'],
    ]) {
      assert.equal(clockText(ms), text, String(ms));
    }
  });

  test('the engine is told both sides\' time and increments in whole milliseconds, at least 1', () => {
    const { clock, at } = clockAt(180000, 2000);
    assert.equal(goLine(clock), 'go wtime 180000 btime 180000 winc 2000 binc 2000');
    clock.moved('white');
    clock.start('black');
    at(1234.6);
    clock.tick();
    assert.equal(goLine(clock), 'go wtime 182000 btime 178765 winc 2000 binc 2000');
    at(999999);
    clock.tick();
    assert.equal(goLine(clock), 'go wtime 182000 btime 1 winc 2000 binc 2000');
  });
});
