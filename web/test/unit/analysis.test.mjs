// The engine's info lines read, their scores written from White's side (bounds as bounds,
// mates, tablebase results in words), and what the analysis view keeps as lines come in.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Chess } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import {
  AnalysisView, BEST_BRUSH, OTHER_BRUSH, TB_WIN, analyseLabel, formatCount, parseInfo, scoreText, wdlPercents, wdlText, wdlWords, whiteShare,
} from '../../page/analysis.js';

const position = (fen) => Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
const AFTER_E4 = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1';

describe('info lines', () => {
  test('each figure, the score with its bound, and the PV are read', () => {
    for (const [line, info] of [
      ['info depth 12 seldepth 18 multipv 1 score cp 35 nodes 123456 nps 987654 tbhits 0 time 125 pv e2e4 e7e5 g1f3',
        { depth: 12, seldepth: 18, multipv: 1, score: { kind: 'cp', value: 35 }, nodes: 123456, nps: 987654, tbhits: 0, time: 125, pv: ['e2e4', 'e7e5', 'g1f3'] }],
      ['info depth 20 score mate -3 nodes 5000 time 10 pv e1f1',
        { multipv: 1, depth: 20, score: { kind: 'mate', value: -3 }, nodes: 5000, time: 10, pv: ['e1f1'] }],
      ['info depth 11 seldepth 15 score cp 65 lowerbound nodes 120000 time 130 pv e2e4',
        { multipv: 1, depth: 11, seldepth: 15, score: { kind: 'cp', value: 65 }, bound: 'lowerbound', nodes: 120000, time: 130, pv: ['e2e4'] }],
      ['info depth 11 multipv 3 score cp -40 upperbound nodes 9 pv d7d5',
        { multipv: 3, depth: 11, score: { kind: 'cp', value: -40 }, bound: 'upperbound', nodes: 9, pv: ['d7d5'] }],
      ['info depth 1 score cp 22630 nodes 0 tbhits 1 time 0 pv h1h7',
        { multipv: 1, depth: 1, score: { kind: 'cp', value: 22630 }, nodes: 0, tbhits: 1, time: 0, pv: ['h1h7'] }],
      // The chances after the score, a mate or a bound.
      ['info depth 12 score cp 23 wdl 412 389 199 nodes 900 time 5 pv e2e4',
        { multipv: 1, depth: 12, score: { kind: 'cp', value: 23 }, wdl: [412, 389, 199], nodes: 900, time: 5, pv: ['e2e4'] }],
      ['info depth 9 score mate -2 wdl 0 0 1000 nodes 50 pv e1f1',
        { multipv: 1, depth: 9, score: { kind: 'mate', value: -2 }, wdl: [0, 0, 1000], nodes: 50, pv: ['e1f1'] }],
      ['info depth 2 multipv 2 score cp 1129 lowerbound wdl 988 12 0 time 0 nodes 32 pv g1g5',
        { multipv: 2, depth: 2, score: { kind: 'cp', value: 1129 }, bound: 'lowerbound', wdl: [988, 12, 0], time: 0, nodes: 32, pv: ['g1g5'] }],
      ['info depth 7 currmove e2e4 currmovenumber 1', { multipv: 1, depth: 7 }],
      ['info string NNUE off', { multipv: 1 }],
    ]) {
      assert.deepEqual(parseInfo(line), info, line);
    }
  });
});

describe('scores from White\'s side', () => {
  test('pawns, mates, bounds and tablebase results, with White or Black to move', () => {
    for (const [line, whiteToMove, text] of [
      ['score cp 35 nodes 10', true, '+0.35'],
      ['score cp 35 nodes 10', false, '-0.35'],
      ['score cp -120 nodes 10', true, '-1.20'],
      ['score cp 0 nodes 10', true, '0.00'],
      ['score mate 3 nodes 10', true, '#3'],
      ['score mate -2 nodes 10', true, '#-2'],
      ['score mate 3 nodes 10', false, '#-3'],
      ['score mate -1 nodes 10', false, '#1'],
      // A bound for the side to move: from White's side a lower bound for Black is an upper one.
      ['score cp 65 lowerbound nodes 10', true, '≥ +0.65'],
      ['score cp 65 upperbound nodes 10', true, '≤ +0.65'],
      ['score cp 40 lowerbound nodes 10', false, '≤ -0.40'],
      ['score cp 40 upperbound nodes 10', false, '≥ -0.40'],
      ['score mate 4 lowerbound nodes 10', true, '≥ #4'],
      // A tablebase win or loss is said in words, whoever is to move, searched or not.
      [`score cp ${TB_WIN - 10} nodes 0 tbhits 1`, true, 'White wins (tablebase)'],
      [`score cp ${TB_WIN - 10} nodes 500 tbhits 9`, false, 'Black wins (tablebase)'],
      [`score cp ${10 - TB_WIN} nodes 0 tbhits 1`, false, 'White wins (tablebase)'],
      [`score cp ${128 - TB_WIN} nodes 10`, true, 'Black wins (tablebase)'],
      [`score cp ${TB_WIN - 129} nodes 10`, true, '+225.10'],
      // A draw is the tables' only where they, not a search, gave the root's score.
      ['score cp 0 nodes 0 tbhits 1', false, 'Draw (tablebase)'],
      ['score cp 0 nodes 200 tbhits 5', true, '0.00'],
      ['score cp 0 nodes 0 tbhits 0', true, '0.00'],
    ]) {
      assert.equal(scoreText(parseInfo(`info depth 5 ${line} pv e2e4`), whiteToMove), text, `${line} ${whiteToMove}`);
    }
  });

  test('the bar gives White\'s share: half for equal, all or nothing for a mate', () => {
    for (const [score, whiteToMove, share] of [
      [{ kind: 'cp', value: 0 }, true, 50],
      [{ kind: 'mate', value: 2 }, true, 100],
      [{ kind: 'mate', value: 2 }, false, 0],
      [{ kind: 'mate', value: -5 }, false, 100],
      [{ kind: 'cp', value: 400 }, true, 50 + 50 * (2 / (1 + Math.exp(-1)) - 1)],
      [{ kind: 'cp', value: 400 }, false, 50 - 50 * (2 / (1 + Math.exp(-1)) - 1)],
    ]) {
      assert.ok(Math.abs(whiteShare(score, whiteToMove) - share) < 1e-9, `${JSON.stringify(score)} ${whiteToMove}`);
    }
  });

  test('the chances are written from White\'s side, in whole percents that add up to 100', () => {
    for (const [wdl, whiteToMove, percents, words] of [
      [[412, 389, 199], true, [41, 39, 20], 'White 41% · draw 39% · Black 20%'],
      [[412, 389, 199], false, [20, 39, 41], 'White 20% · draw 39% · Black 41%'],
      [[465, 212, 323], true, [47, 21, 32], 'White 47% · draw 21% · Black 32%'],
      // Rounded each on its own, these would make 101 and 99.
      [[455, 90, 455], true, [46, 9, 45], 'White 46% · draw 9% · Black 45%'],
      [[333, 333, 334], false, [34, 33, 33], 'White 34% · draw 33% · Black 33%'],
      [[0, 0, 1000], true, [0, 0, 100], 'White 0% · draw 0% · Black 100%'],
    ]) {
      assert.deepEqual(wdlPercents(wdl, whiteToMove), percents, `${wdl} ${whiteToMove}`);
      assert.equal(wdlText(wdl, whiteToMove), percents.join('/'));
      assert.equal(wdlWords(wdl, whiteToMove), words);
    }
  });

  test('counts are written in thousands and millions', () => {
    for (const [n, text] of [[0, '0'], [999, '999'], [1000, '1.0 k'], [900000, '900.0 k'], [999999, '1000.0 k'], [1e6, '1.00 M'], [23456789, '23.46 M']]) {
      assert.equal(formatCount(n), text);
    }
  });
});

describe('the analysis view', () => {
  test('a bound keeps the last exact line and shows only in the headline', () => {
    // [position, info lines in turn, headline's score, lines shown, whether the last line replaced the one shown]
    for (const [fen, lines, score, shown, replaced] of [
      [undefined, ['score cp 30 nodes 90000 time 100 pv e2e4 e7e5 g1f3', 'score cp 65 lowerbound nodes 120000 time 130 pv e2e4'],
        '≥ +0.65', ['+0.30  1. e4 e5 2. Nf3'], false],
      [AFTER_E4, ['score cp 20 nodes 90000 time 100 pv e7e5 g1f3', 'score cp 40 lowerbound nodes 120000 time 130 pv e7e5'],
        '≤ -0.40', ['-0.20  1… e5 2. Nf3'], false],
      // With no exact line yet, the bound's line is shown, and replaced by the next bound.
      [undefined, ['score cp 10 upperbound nodes 5 time 1 pv d2d4', 'score cp 5 upperbound nodes 9 time 1 pv c2c4'],
        '≤ +0.05', ['≤ +0.05  1. c4'], true],
      // An exact line replaces a bound's.
      [undefined, ['score cp 10 upperbound nodes 5 time 1 pv d2d4', 'score cp 8 nodes 9 time 1 pv g1f3'],
        '+0.08', ['+0.08  1. Nf3'], true],
    ]) {
      const view = new AnalysisView();
      const pos = fen ? position(fen) : Chess.default();
      let last;
      for (const [i, line] of lines.entries()) last = view.update(`info depth ${10 + i} seldepth 15 ${line}`, pos);
      assert.equal(last.headline.score, score);
      assert.equal(last.headline.depth, String(10 + lines.length - 1));
      assert.deepEqual(last.lines, shown);
      // The bar and the arrow follow the line shown, not a bound that left it standing.
      assert.equal(last.headline.replaced, replaced);
      assert.equal('bar' in last.headline, replaced);
    }
  });

  test('MultiPV lines are kept in their order, each with its score; the headline is the first\'s', () => {
    const view = new AnalysisView();
    const pos = Chess.default();
    let shown;
    for (const [n, cp, first] of [[2, 20, 'd2d4'], [1, 30, 'e2e4'], [3, 10, 'g1f3']]) {
      shown = view.update(`info depth 9 seldepth 12 multipv ${n} score cp ${cp} nodes 90000 time 100 pv ${first} e7e5`, pos);
      assert.equal(shown.headline === null, n !== 1, String(n));
    }
    assert.deepEqual(shown.lines, ['+0.30  1. e4 e5', '+0.20  1. d4 e5', '+0.10  1. Nf3 e5']);
    view.reset();
    assert.deepEqual(view.lines, []);
  });

  test('each line gives its moves to draw and to play, and an arrow, the best line\'s strongest', () => {
    const view = new AnalysisView();
    const pos = position(AFTER_E4);
    view.update('info depth 9 multipv 2 score cp -20 nodes 9 time 1 pv e7e6 d2d4 d7d5', pos);
    const shown = view.update('info depth 9 multipv 1 score cp -10 nodes 9 time 1 pv c7c5 g1f3 d7d6 b1z9', pos);
    assert.deepEqual(shown.rows, [
      { score: '+0.10', moves: [{ prefix: '1… ', san: 'c5' }, { prefix: '2. ', san: 'Nf3' }, { prefix: '', san: 'd6' }] },
      { score: '+0.20', moves: [{ prefix: '1… ', san: 'e6' }, { prefix: '2. ', san: 'd4' }, { prefix: '', san: 'd5' }] },
    ]);
    assert.deepEqual(shown.arrows, [
      { orig: 'c7', dest: 'c5', brush: BEST_BRUSH }, { orig: 'e7', dest: 'e6', brush: OTHER_BRUSH },
    ]);
    assert.notEqual(BEST_BRUSH, OTHER_BRUSH);
    const played = pos.clone();
    const moves = view.movesTo(1, 2);
    assert.equal(moves.length, 3);
    for (const move of moves) played.play(move);
    assert.equal(makeFen(played.toSetup()), 'rnbqkbnr/ppp2ppp/4p3/3p4/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 3');
    assert.deepEqual(view.movesTo(0, 3), [], 'past the legal moves');
    assert.deepEqual(view.movesTo(2, 0), [], 'no third line');
  });

  test('the headline\'s depth, speed, bar and arrow; a root the tables decide shows no search figures', () => {
    const rook = position('8/8/8/3k4/8/8/8/4K2R w - - 0 1');
    for (const [pos, line, expected] of [
      [Chess.default(), 'info depth 9 score cp 0 nodes 90000 time 100 pv e2e4',
        { depth: '9', nps: '900.0 k nodes/s', searched: true, showTbhits: false, bar: '50.0', arrow: ['e2', 'e4'] }],
      [Chess.default(), 'info depth 9 score cp 0 nodes 90000 nps 2500000 time 100 pv g1f3',
        { depth: '9', nps: '2.50 M nodes/s', searched: true, showTbhits: false, bar: '50.0', arrow: ['g1', 'f3'] }],
      [Chess.default(), 'info score cp 0 nodes 90000 time 0 pv e2e4',
        { depth: '–', nps: '–', searched: true, showTbhits: false, bar: '50.0', arrow: ['e2', 'e4'] }],
      [Chess.default(), 'info depth 3 score cp 0 nodes 10 time 1 pv e2e5',
        { depth: '3', nps: '10.0 k nodes/s', searched: true, showTbhits: false, bar: '50.0', arrow: null }],
      [rook, 'info depth 14 score cp 700 nodes 400000 time 100 tbhits 1500 pv h1h7',
        { depth: '14', nps: '4.00 M nodes/s', searched: true, showTbhits: true, tbhits: ' · 1.5 k tablebase hits', bar: '85.2', arrow: ['h1', 'h7'] }],
      [rook, `info depth 1 score cp ${TB_WIN - 20} nodes 0 tbhits 1 time 0 pv e1f2`,
        { depth: '1', searched: false, showTbhits: false, bar: '100.0', arrow: ['e1', 'f2'] }],
    ]) {
      const { headline } = new AnalysisView().update(line, pos);
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(headline[key], value, `${key} of ${line}`);
    }
  });

  test('the search after the tables\' lines keeps their result until the next analysis', () => {
    const drawn = position('8/8/8/8/8/8/6k1/4K2R b - - 0 1');
    const view = new AnalysisView();
    const shown = [
      'info depth 1 seldepth 1 score cp 0 nodes 0 tbhits 1 time 0 pv g2h1',
      'info depth 9 seldepth 4 score cp 0 nodes 5000 tbhits 1 time 3 pv g2h1 e1f2',
    ].map((line) => view.update(line, drawn).headline.score);
    assert.deepEqual(shown, ['Draw (tablebase)', 'Draw (tablebase)']);
    // A mate the search proves shows as a mate.
    const won = position('8/8/8/8/8/5K2/6R1/7k w - - 0 1');
    view.reset();
    view.update(`info depth 1 score cp ${TB_WIN - 1} nodes 0 tbhits 1 pv g2f2`, won);
    assert.equal(view.update('info depth 11 score mate 3 nodes 900 tbhits 1 pv g2f2 h1g1', won).headline.score, '#3');
    // A new analysis searched from the start: 0 is a plain 0.
    view.reset();
    assert.equal(view.update('info depth 9 score cp 0 nodes 5000 time 3 pv g2h1', drawn).headline.score, '0.00');
  });

  test('the chances go beside each line\'s score and into the headline, and nowhere when the engine gives none', () => {
    for (const [fen, lines, shown, rows, headline] of [
      [undefined, ['multipv 1 score cp 30 wdl 412 389 199 nodes 9 time 1 pv e2e4 e7e5', 'multipv 2 score cp 20 wdl 380 400 220 nodes 9 time 1 pv d2d4'],
        ['+0.30 41/39/20  1. e4 e5', '+0.20 38/40/22  1. d4'], ['41/39/20', '38/40/22'], 'White 41% · draw 39% · Black 20%'],
      // With Black to move, from White's side as the score is.
      [AFTER_E4, ['score cp 20 wdl 300 500 200 nodes 9 time 1 pv e7e5'], ['-0.20 20/50/30  1… e5'], ['20/50/30'], 'White 20% · draw 50% · Black 30%'],
      [undefined, ['score cp 30 nodes 9 time 1 pv e2e4'], ['+0.30  1. e4'], [undefined], ''],
      // The tables' result is certain, and in words already.
      ['8/8/8/3k4/8/8/8/4K2R w - - 0 1', [`score cp ${TB_WIN - 20} wdl 1000 0 0 nodes 0 tbhits 1 time 0 pv e1f2`],
        ['White wins (tablebase)  1. Kf2'], [undefined], ''],
      ['8/8/8/8/8/8/6k1/4K2R b - - 0 1', ['score cp 0 wdl 0 1000 0 nodes 0 tbhits 1 time 0 pv g2h1'], ['Draw (tablebase)  1… Kxh1'], [undefined], ''],
    ]) {
      const view = new AnalysisView();
      const pos = fen ? position(fen) : Chess.default();
      const first = lines.map((line) => view.update(`info depth 9 ${line}`, pos)).find((u) => u.headline);
      const last = view.update(`info depth 9 ${lines.at(-1)}`, pos);
      assert.deepEqual(last.lines, shown);
      assert.deepEqual(last.rows.map((r) => r.wdl), rows);
      assert.deepEqual(last.rows.map((r) => 'wdl' in r), rows.map((r) => r !== undefined), 'a row without chances has no wdl');
      assert.equal(first.headline.wdl, headline);
    }
  });

  test('a line without a score or a PV changes nothing', () => {
    const view = new AnalysisView();
    view.update('info depth 5 score cp 12 nodes 5 time 1 pv e2e4', Chess.default());
    for (const line of ['info depth 6 currmove e2e4 currmovenumber 1', 'info string hello', 'info depth 6 score cp 3 nodes 9']) {
      assert.equal(view.update(line, Chess.default()), null, line);
    }
    assert.deepEqual(view.lines, ['+0.12  1. e4']);
  });

  test('an analysis that ended by itself without lines shows its best move', () => {
    const pos = position('8/8/8/8/8/8/6k1/4K2R b - - 0 1');
    assert.equal(new AnalysisView().bestOnly(pos, 'g2h1'), 'best: 1… Kxh1');
    assert.equal(new AnalysisView().bestOnly(pos, '(none)'), null);
    assert.equal(new AnalysisView().bestOnly(pos, undefined), null);
    const seen = new AnalysisView();
    seen.update('info depth 1 score cp 0 nodes 0 tbhits 1 pv g2h1', pos);
    assert.equal(seen.bestOnly(pos, 'g2h1'), null);
  });

  test('the analysis button says what a press does', () => {
    assert.deepEqual([analyseLabel(false), analyseLabel(true)], ['Start analysis', 'Stop analysis']);
  });
});
