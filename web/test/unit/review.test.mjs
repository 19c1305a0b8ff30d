// The game review: expected scores from the engine's chances and mates, the marks of the moves
// from the drop in the mover's expected score as the side to move changes, a review driven
// position by position, stopped half-way, and the limits the fields give.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { parseSan } from 'chessops/san';
import { Game } from '../../page/game.js';
import {
  GameReview, MARKS, countsText, expectedScore, markCounts, reviewLimit, reviewMarks, whiteCurve,
} from '../../page/review.js';

const glyphs = (marks) => marks.map((m) => m?.glyph ?? null);
// An evaluation with the side to move's expected score E and Vexa's move BEST.
const ev = (expected, best = null) => ({ expected, best });

// A game from the start by its moves in SAN.
function gameOf(sans) {
  const game = new Game();
  for (const san of sans) game.play(parseSan(game.current, san));
  return game;
}

describe('expected scores', () => {
  test('from the chances, a mate for either side, and from the score where no chances came', () => {
    for (const [score, wdl, expected] of [
      [{ kind: 'cp', value: 23 }, [412, 389, 199], 0.6065],
      [{ kind: 'cp', value: -300 }, [0, 100, 900], 0.05],
      [{ kind: 'cp', value: 0 }, [0, 1000, 0], 0.5],
      // A mate is a win or a loss, whatever chances came with it.
      [{ kind: 'mate', value: 3 }, [990, 10, 0], 1],
      [{ kind: 'mate', value: -1 }, undefined, 0],
      [{ kind: 'mate', value: 0 }, undefined, 0],
      // Without chances, the score's logistic: even at 0, more for more.
      [{ kind: 'cp', value: 0 }, undefined, 0.5],
      [{ kind: 'cp', value: 300 }, undefined, 1 / (1 + Math.exp(-0.00368208 * 300))],
    ]) {
      assert.ok(Math.abs(expectedScore(score, wdl) - expected) < 1e-9, `${JSON.stringify(score)} ${wdl}`);
    }
  });
});

describe('the marks of the moves', () => {
  test('the worst mark whose drop the mover\'s expected score reaches, with the side to move changing each move', () => {
    // [name, evaluations of the positions (the side to move's), the moves, the glyphs]
    for (const [name, evals, sans, marks] of [
      // White to move at 0.55; after White's move Black has 0.50, so White kept 0.50: a drop of 0.05.
      ['inaccuracy at its threshold', [ev(0.55, 'e4'), ev(0.5)], ['a3'], ['?!']],
      ['mistake at its threshold', [ev(0.6, 'e4'), ev(0.5)], ['a3'], ['?']],
      ['blunder at its threshold', [ev(0.65, 'e4'), ev(0.5)], ['a3'], ['??']],
      ['a drop under every threshold', [ev(0.549, 'e4'), ev(0.5)], ['a3'], [null]],
      ['a gain', [ev(0.5, 'e4'), ev(0.3)], ['a3'], [null]],
      // Black moves second: its 0.50 before, and White's 0.65 after leaves it 0.35.
      ['Black\'s blunder after White\'s good move', [ev(0.5, 'e4'), ev(0.5, 'e5'), ev(0.65)], ['e4', 'f6'], [null, '??']],
      // A mate the mover had is thrown away to an even game; then the other side throws a mate in.
      ['a mate missed', [ev(1, 'Qh5#'), ev(0.5)], ['a3'], ['??']],
      ['a mate let in', [ev(0.5, 'e4'), ev(1)], ['f3'], ['??']],
      // Vexa's own move is never marked: its drop is the search's horizon.
      ['Vexa\'s move', [ev(0.7, 'e4'), ev(0.5)], ['e4'], [null]],
      // A position not reviewed leaves the moves beside it unmarked.
      ['a gap', [ev(0.7, 'e4'), undefined, ev(0.9)], ['a3', 'a6'], [null, null]],
    ]) {
      assert.deepEqual(glyphs(reviewMarks(evals, sans)), marks, name);
    }
  });

  test('a mark says how much was lost and which move Vexa preferred; the thresholds are 0.05, 0.10 and 0.15, worst first', () => {
    const [mark] = reviewMarks([ev(0.8, 'Nf3'), ev(0.6)], ['g4']);
    assert.deepEqual({ ...mark, drop: Number(mark.drop.toFixed(6)) },
      { kind: 'blunder', glyph: '??', drop: 0.4, name: 'Blunder', better: 'Nf3' });
    assert.deepEqual(MARKS.map((m) => [m.glyph, m.drop]), [['??', 0.15], ['?', 0.1], ['?!', 0.05]]);
  });

  test('the curve is White\'s expected score, flipped where Black is to move, and counts each side\'s marks', () => {
    const evals = [ev(0.6), ev(0.7), undefined, ev(0.2)];
    assert.deepEqual(whiteCurve(evals, true).map((p) => [p.ply, Number(p.white.toFixed(6))]), [[0, 0.6], [1, 0.3], [3, 0.8]]);
    assert.deepEqual(whiteCurve(evals, false).map((p) => [p.ply, Number(p.white.toFixed(6))]), [[0, 0.4], [1, 0.7], [3, 0.2]]);
    const marks = [{ kind: 'blunder' }, null, { kind: 'inaccuracy' }, { kind: 'inaccuracy' }, { kind: 'mistake' }];
    const counts = markCounts(marks, true);
    assert.deepEqual(counts, { white: { blunder: 1, mistake: 1, inaccuracy: 1 }, black: { blunder: 0, mistake: 0, inaccuracy: 1 } });
    assert.deepEqual(markCounts(marks, false).black, counts.white, 'a game that starts with Black');
    assert.equal(countsText(counts.white), '1 inaccuracy · 1 mistake · 1 blunder');
    assert.equal(countsText({ blunder: 2, mistake: 0, inaccuracy: 3 }), '3 inaccuracies · 0 mistakes · 2 blunders');
  });
});

describe('a review', () => {
  // The fool's mate: f3 loses a little, e5 is Vexa's move, g4 lets the mate in, Qh4# mates.
  const FOOLS = ['f3', 'e5', 'g4', 'Qh4#'];
  const SEARCHES = [
    ['score cp 20 wdl 400 400 200 nodes 9 pv e2e4', 'e2e4'],
    ['score cp 0 wdl 300 400 300 nodes 9 pv e7e5', 'e7e5'],
    ['score cp -30 wdl 250 400 350 nodes 9 pv d2d4', 'd2d4'],
    ['score mate 1 wdl 1000 0 0 nodes 9 pv d8h4', 'd8h4'],
  ];

  test('searches each position by its command, evaluates the mate by the rules, and marks the moves', () => {
    const run = new GameReview(gameOf(FOOLS), reviewLimit('depth', 6));
    const sent = [];
    for (let lines; (lines = run.next());) {
      sent.push(lines);
      const [info, best] = SEARCHES[sent.length - 1];
      run.info(`info depth 6 ${info}`);
      run.answer(best);
    }
    assert.deepEqual(sent, [
      ['position startpos', 'go depth 6'],
      ['position startpos moves f2f3', 'go depth 6'],
      ['position startpos moves f2f3 e7e5', 'go depth 6'],
      ['position startpos moves f2f3 e7e5 g2g4', 'go depth 6'],
    ], 'the mated position is not searched');
    assert.equal(run.running, false);
    assert.deepEqual([run.done, run.total], [5, 5]);
    assert.deepEqual(glyphs(run.marks()), ['?', null, '??', null]);
    assert.deepEqual(run.marks().map((m) => m?.better ?? null), ['e4', null, 'd4', null]);
    // White's expected score: 0.6, 0.5, 0.45, then lost to the mate.
    assert.deepEqual(run.curve().map((p) => Number(p.white.toFixed(6))), [0.6, 0.5, 0.45, 0, 0]);
  });

  test('a stopped review keeps the marks of the moves between positions searched, and takes nothing more', () => {
    const run = new GameReview(gameOf(FOOLS), reviewLimit('seconds', 0.5));
    for (const [info, best] of SEARCHES.slice(0, 2)) {
      assert.equal(run.next()[1], 'go movetime 500');
      run.info(`info depth 6 ${info}`);
      run.answer(best);
    }
    run.next();
    run.info(`info depth 3 ${SEARCHES[2][0]}`);
    run.stop();
    run.answer(SEARCHES[2][1]); // the stopped search's answer
    assert.equal(run.next(), null);
    assert.deepEqual([run.running, run.done], [false, 2]);
    assert.deepEqual(glyphs(run.marks()), ['?', null, null, null]);
    assert.deepEqual(run.curve().map((p) => p.ply), [0, 1]);
  });

  test('takes the last exact line of the first PV, a bound only where no exact line came, and Vexa\'s move from bestmove', () => {
    for (const [name, lines, best, expected, san] of [
      ['exact then a bound', ['score cp 10 wdl 500 300 200 nodes 9 pv e2e4', 'score cp 80 lowerbound wdl 700 200 100 nodes 9 pv e2e4'], 'e2e4', 0.65, 'e4'],
      ['a bound then exact', ['score cp 80 lowerbound wdl 700 200 100 nodes 9 pv e2e4', 'score cp 10 wdl 500 300 200 nodes 9 pv d2d4'], 'd2d4', 0.65, 'd4'],
      ['a bound alone', ['score cp 80 upperbound wdl 700 200 100 nodes 9 pv c2c4'], 'c2c4', 0.8, 'c4'],
      ['another PV', ['score cp 10 wdl 500 300 200 nodes 9 pv e2e4', 'multipv 2 score cp 0 wdl 100 800 100 nodes 9 pv g1f3'], 'e2e4', 0.65, 'e4'],
      ['lines without a score', ['currmove e2e4 currmovenumber 1', 'score cp 10 wdl 500 300 200 nodes 9 pv e2e4', 'string hello'], 'e2e4', 0.65, 'e4'],
      ['castling from the engine', ['score cp 10 wdl 500 300 200 nodes 9 pv e1g1'], 'e1g1', 0.65, 'O-O'],
    ]) {
      const start = name.startsWith('castling') ? ['e4', 'e5', 'Nf3', 'Nc6', 'Bc4', 'Bc5'] : [];
      const run = new GameReview(gameOf([...start, 'a3']), reviewLimit('depth', 4));
      for (let i = 0; i < start.length; i++) {
        run.next();
        run.answer('0000');
      }
      run.next();
      for (const line of lines) run.info(`info depth 4 ${line}`);
      run.answer(best);
      const got = run.evals[start.length];
      assert.deepEqual([got.expected, got.best], [expected, san], name);
    }
  });
});

describe('the review\'s limits', () => {
  test('a depth or a time per move, within bounds; anything else is the usual amount', () => {
    for (const [kind, amount, go, shown] of [
      ['depth', 12, 'go depth 12', 12],
      ['depth', 6.7, 'go depth 6', 6],
      ['depth', 0, 'go depth 12', 12],
      ['depth', 99, 'go depth 40', 40],
      ['depth', NaN, 'go depth 12', 12],
      ['seconds', 0.5, 'go movetime 500', 0.5],
      ['seconds', 0.01, 'go movetime 100', 0.1],
      ['seconds', 600, 'go movetime 60000', 60],
      ['seconds', -1, 'go movetime 1000', 1],
      ['nodes', 5, 'go depth 5', 5],
    ]) {
      const limit = reviewLimit(kind, amount);
      assert.deepEqual([limit.go, limit.amount], [go, shown], `${kind} ${amount}`);
      assert.equal(limit.ms, limit.kind === 'seconds' ? shown * 1000 : null);
    }
  });
});
