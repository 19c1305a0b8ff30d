// The move tree: lines added beside the main line, moving through it, promoting and deleting
// lines, the move list drawn from it, and PGN read into it and written from it with side lines,
// comments and headers.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Chess } from 'chessops/chess';
import { makeFen } from 'chessops/fen';
import { parsePgn } from 'chessops/pgn';
import { parseSan } from 'chessops/san';
import { readFen, readPgnGame, readPgnGames, writePgn, gameLabel } from '../../page/pgn-fen.js';
import { GameTree, moveList, moveListText } from '../../page/tree.js';

const HEADERS = { Event: 'Analysis with Vexa', Site: 'local', Date: '2025.01.31', White: '?', Black: '?' };

// Plays SANS from the tree's cursor.
function play(tree, ...sans) {
  for (const san of sans) tree.play(parseSan(tree.position(), san));
  return tree;
}

// The tree as text: each node's SAN, its comments and NAGs, its side lines in parentheses.
function shape(node) {
  return node.children.map((child) => {
    const { san, comments = [], nags = [] } = child.data;
    const own = `${san}${nags.map((n) => `$${n}`).join('')}${comments.map((c) => `{${c}}`).join('')}`;
    const rest = shape(child);
    return rest ? `${own} ${rest}` : own;
  }).map((text, i) => (i === 0 ? text : `(${text})`)).join(' ');
}

const sans = (tree) => tree.cursor.map((n) => n.data.san);

describe('lines', () => {
  test('a move played from an earlier position starts a side line and keeps the game; the same move again follows it', () => {
    const tree = play(new GameTree(), 'e4', 'e5', 'Nf3', 'Nc6');
    tree.goTo('0.0');
    play(tree, 'd4');
    assert.equal(shape(tree.root), 'e4 e5 Nf3 Nc6 (d4)');
    assert.equal(tree.path, '0.0.1');
    assert.equal(tree.onMainline(), false);
    tree.back();
    play(tree, 'Nf3');
    assert.equal(tree.path, '0.0.0');
    assert.equal(shape(tree.root), 'e4 e5 Nf3 Nc6 (d4)');
  });

  test('the cursor moves back, forward, to the start, to the end of its line and to a path', () => {
    const tree = play(new GameTree(), 'e4', 'e5', 'Nf3', 'Nc6', 'Bb5');
    tree.goTo('0.0');
    play(tree, 'f4', 'exf4', 'Nf3');
    for (const [step, moved, path, line] of [
      [(t) => t.back(), true, '0.0.1.0', ['e4', 'e5', 'f4', 'exf4']],
      [(t) => t.back(), true, '0.0.1', ['e4', 'e5', 'f4']],
      [(t) => t.forward(), true, '0.0.1.0', ['e4', 'e5', 'f4', 'exf4']],
      [(t) => t.toEnd(), true, '0.0.1.0.0', ['e4', 'e5', 'f4', 'exf4', 'Nf3']],
      [(t) => t.forward(), false, '0.0.1.0.0', ['e4', 'e5', 'f4', 'exf4', 'Nf3']],
      [(t) => t.toStart(), true, '', []],
      [(t) => t.back(), false, '', []],
      [(t) => t.toEnd(), true, '0.0.0.0.0', ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5']],
      [(t) => t.goTo('0.0.1'), true, '0.0.1', ['e4', 'e5', 'f4']],
      [(t) => t.goTo('0.0.1'), false, '0.0.1', ['e4', 'e5', 'f4']],
      [(t) => t.goTo('0.7'), false, '0.0.1', ['e4', 'e5', 'f4']],
      [(t) => t.goTo('x'), false, '0.0.1', ['e4', 'e5', 'f4']],
    ]) {
      assert.equal(step(tree), moved, path);
      assert.equal(tree.path, path);
      assert.deepEqual(sans(tree), line, path);
    }
    // The position and the game are those of the cursor's line.
    tree.goTo('0.0.1.0');
    assert.equal(makeFen(tree.position().toSetup()), 'rnbqkbnr/pppp1ppp/8/8/4Pp2/8/PPPP2PP/RNBQKBNR w KQkq - 0 3');
    assert.deepEqual(tree.game().sans, ['e4', 'e5', 'f4', 'exf4']);
    assert.deepEqual(tree.mainlineGame().sans, ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5']);
  });

  test('promoting a line makes it the main line at every branch on its way', () => {
    const tree = play(new GameTree(), 'e4', 'e5', 'Nf3', 'Nc6');
    tree.goTo('0.0');
    play(tree, 'f4', 'exf4');
    tree.back();
    play(tree, 'd5');
    assert.equal(shape(tree.root), 'e4 e5 Nf3 Nc6 (f4 exf4 (d5))');
    assert.equal(tree.promote(), true);
    assert.equal(shape(tree.root), 'e4 e5 f4 d5 (exf4) (Nf3 Nc6)');
    assert.equal(tree.path, '0.0.0.0');
    assert.equal(tree.onMainline(), true);
    assert.equal(tree.promote(), false);
    // The old main line is promoted back, and the line beside it keeps its own side line.
    tree.goTo('0.0.1.0');
    assert.deepEqual(sans(tree), ['e4', 'e5', 'Nf3', 'Nc6']);
    tree.promote();
    assert.equal(shape(tree.root), 'e4 e5 Nf3 Nc6 (f4 d5 (exf4))');
  });

  test('deleting a move takes the moves after it, and a cursor inside goes to the move before', () => {
    for (const [path, cursor, tree, after, left] of [
      ['0.0.1', '0.0.1.0', 'e4 e5 Nf3 Nc6 (f4 exf4)', 'e4 e5 Nf3 Nc6', '0.0'],
      ['0.0.1', '0.0.0.0', 'e4 e5 Nf3 Nc6 (f4 exf4)', 'e4 e5 Nf3 Nc6', '0.0.0.0'],
      ['0.0.0', '0.0.0', 'e4 e5 Nf3 Nc6 (f4 exf4)', 'e4 e5 f4 exf4', '0.0'],
      ['0', '0.0', 'e4 e5 Nf3 Nc6 (f4 exf4)', '', ''],
    ]) {
      const t = play(new GameTree(), 'e4', 'e5', 'Nf3', 'Nc6');
      t.goTo('0.0');
      play(t, 'f4', 'exf4');
      assert.equal(shape(t.root), tree);
      t.goTo(cursor);
      assert.equal(t.remove(path), true, path);
      assert.equal(shape(t.root), after, path);
      assert.equal(t.path, left, path);
    }
    assert.equal(new GameTree().remove(''), false);
  });

  test('a result recorded at the main line\'s end holds for it alone', () => {
    const resigned = { score: '0-1', text: 'White resigns.' };
    for (const [name, change, kept] of [
      ['a side line played', (t) => { t.goTo('0'); play(t, 'Nf6'); }, true],
      ['the cursor moved', (t) => t.toStart(), true],
      ['a move played on', (t) => play(t, 'Nf3'), false],
      ['a side line promoted', (t) => { t.goTo('0'); play(t, 'Nf6'); t.promote(); }, false],
      ['the last move deleted', (t) => t.remove('0.0'), false],
      ['the main line cut', (t) => t.truncateMainline(1), false],
    ]) {
      const tree = play(new GameTree(), 'e4', 'e5');
      tree.result = resigned;
      assert.equal(tree.game().result, resigned);
      change(tree);
      assert.equal(tree.mainlineGame().result, kept ? resigned : null, name);
      assert.equal(tree.game().result, kept && tree.atMainlineEnd() ? resigned : null, name);
    }
  });

  test('a game taken back is cut to the move asked for, with the cursor at its end', () => {
    const tree = play(new GameTree(), 'e4', 'e5', 'Nf3', 'Nc6');
    tree.goTo('0');
    tree.truncateMainline(2);
    assert.equal(shape(tree.root), 'e4 e5');
    assert.equal(tree.path, '0.0');
    tree.truncateMainline(2);
    assert.equal(shape(tree.root), 'e4 e5');
  });
});

describe('the move list', () => {
  test('side lines follow the move they replace, inline where they do not branch and in blocks where they do', () => {
    const pgn = '{Opening} 1. e4 {best} e5 (1... c5 2. Nf3 (2. c3 d5) d6 (2... Nc6 3. d4 (3. Bb5)) 3. d4) (1... e6) 2. Nf3 Nc6 *';
    const { tree } = readPgnGame(parsePgn(pgn)[0]);
    assert.equal(moveListText(moveList(tree)), [
      '  {Opening}',
      '1. e4',
      '  {best}',
      '1. … e5',
      '  1… c5 2. Nf3 (2. c3 d5)',
      '    2… d6 3. d4',
      '    2… Nc6 3. d4 (3. Bb5)',
      '  1… e6',
      '2. Nf3 [Nc6]',
    ].join('\n'));
    // Each move names its node: the path of 3. Bb5 leads there.
    const block = moveList(tree)[4].blocks[2];
    const bb5 = block.items.find((item) => item.move?.san === 'Bb5').move;
    tree.goTo(bb5.path);
    assert.deepEqual(sans(tree), ['e4', 'c5', 'Nf3', 'Nc6', 'Bb5']);
    assert.match(moveListText(moveList(tree)), /\(3\. \[Bb5\]\)/);
  });

  test('a game from Black\'s move is numbered from its position', () => {
    const tree = new GameTree(readFen('4k3/8/8/8/8/8/4P3/4K3 b - - 0 12').pos);
    play(tree, 'Kd7', 'e4', 'Kc6');
    tree.goTo('0');
    play(tree, 'e3');
    assert.equal(moveListText(moveList(tree)), '12. … Kd7\n13. e4\n  13. [e3]\n13. … Kc6');
  });
});

describe('PGN', () => {
  const TWO_GAMES = [
    '[Event "First"]', '[White "Ann"]', '[Black "Bob"]', '[Result "1-0"]', '',
    '1. e4 e5 2. Nf3 Nc6 1-0', '',
    '[Event "Second"]', '[Site "Club"]', '[Date "2024.05.06"]', '[Round "3"]', '[White "Cay"]', '[Black "Dee"]',
    '[Result "0-1"]', '[Annotator "Eve"]', '',
    '{A sharp one.} 1. d4 Nf6 (1... d5 {solid} 2. c4 (2. Nf3 Nf6) e6) 2. c4 $1 e5 {the Budapest} 3. dxe5 Ng4 0-1', '',
  ].join('\n');

  test('a file of two games lists both, and the second reads with its side lines, comments and headers', () => {
    const { games } = readPgnGames(TWO_GAMES);
    assert.deepEqual(games.map(gameLabel), ['1. Ann – Bob, First 1-0', '2. Cay – Dee, Second 0-1']);
    const { tree } = readPgnGame(games[1]);
    assert.equal(shape(tree.root), 'd4 Nf6 c4$1 e5{the Budapest} dxe5 Ng4 (d5{solid} c4 e6 (Nf3 Nf6))');
    assert.deepEqual(tree.comments, ['A sharp one.']);
    assert.equal(tree.headers.get('Annotator'), 'Eve');
    assert.deepEqual(tree.result, { score: '0-1', text: "Black wins (the PGN's result).", recorded: true });
    assert.deepEqual(sans(tree), ['d4', 'Nf6', 'c4', 'e5', 'dxe5', 'Ng4']);
  });

  test('written out, a tree reads back to the same tree, headers and comments', () => {
    const { games } = readPgnGames(TWO_GAMES);
    for (const game of games) {
      const { tree } = readPgnGame(game);
      const [back] = parsePgn(writePgn(tree, HEADERS));
      assert.deepEqual([...back.headers], [...game.headers]);
      assert.deepEqual(back.comments ?? [], game.comments ?? []);
      assert.equal(shape(readPgnGame(back).tree.root), shape(tree.root));
    }
    // Lines played on the page go out as side lines.
    const tree = play(new GameTree(), 'e4', 'e5', 'Nf3');
    tree.goTo('0');
    play(tree, 'c5', 'Nf3');
    const text = writePgn(tree, HEADERS);
    assert.match(text, /1\. e4 e5 \( 1\.\.\. c5 2\. Nf3 \) 2\. Nf3 \*/);
    assert.equal(parsePgn(text)[0].headers.get('Event'), 'Analysis with Vexa');
  });

  test('a side line\'s illegal move refuses the game, in words', () => {
    for (const [pgn, error] of [
      ['1. e4 e5 (1... e4) 2. Nf3', 'Move 2 of a side line (e4) is not legal there; nothing was loaded.'],
      ['1. e4 e5 (1... d5 2. exd5 Qxd5 3. Qxd5) *', 'Move 5 of a side line (Qxd5) is not legal there; nothing was loaded.'],
      ['1. e4 e5 2. Ke3', 'Move 3 (Ke3) is not legal there; nothing was loaded.'],
    ]) {
      assert.deepEqual(readPgnGame(parsePgn(pgn)[0]), { error }, pgn);
    }
  });

  test('a tree from a line alone is that line from its start', () => {
    const start = Chess.default();
    const moves = ['e4', 'e5'].reduce((acc, san) => {
      const pos = start.clone();
      for (const m of acc) pos.play(m);
      return [...acc, parseSan(pos, san)];
    }, []);
    const tree = GameTree.fromLine(start, moves);
    assert.equal(shape(tree.root), 'e4 e5');
    assert.equal(tree.path, '0.0');
  });
});
