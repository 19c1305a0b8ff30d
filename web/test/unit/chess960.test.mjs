// Chess960's numbering: known numbers' back ranks, every number a different legal position with
// both rooks' castling, and the numbers read back from the back ranks.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeFen } from 'chessops/fen';
import { POSITIONS, STANDARD_NUMBER, backRank, fenOf960, numberOf, position960, randomNumber } from '../../page/chess960.js';

test('known numbers give their back ranks', () => {
  for (const [n, rank] of [
    [518, 'RNBQKBNR'], [0, 'BBQNNRKR'], [1, 'BQNBNRKR'], [2, 'BQNNRBKR'], [4, 'QBBNNRKR'],
    [534, 'RNBKQBNR'], [959, 'RKRNNQBB'],
  ]) {
    assert.equal(backRank(n), rank, String(n));
  }
  assert.equal(STANDARD_NUMBER, 518);
});

test('each number is its own legal position, the king between its rooks, and reads back', () => {
  const seen = new Set();
  for (let n = 0; n < POSITIONS; n++) {
    const rank = backRank(n);
    assert.match(rank, /^[^K]*R[^R]*K[^R]*R[^K]*$/, String(n));
    const bishops = [...rank].flatMap((p, i) => (p === 'B' ? [i % 2] : []));
    assert.deepEqual(bishops.sort(), [0, 1], `${n}: bishops on both colours`);
    seen.add(rank);
    assert.equal(numberOf(rank), n);
    const pos = position960(n);
    assert.equal(pos.castles.castlingRights.size(), 4, String(n));
    assert.equal(makeFen(pos.toSetup()).split(' ')[0], fenOf960(n).split(' ')[0]);
  }
  assert.equal(seen.size, POSITIONS);
});

test('numbers outside 0–959 give nothing, and a random number lies within', () => {
  for (const n of [-1, 960, 1.5, NaN]) assert.equal(backRank(n), null, String(n));
  for (const rank of ['KRNBQBNR', 'RNBQKNBR']) assert.equal(numberOf(rank), null, rank);
  assert.equal(randomNumber(() => 0), 0);
  assert.equal(randomNumber(() => 0.9999999), 959);
});
