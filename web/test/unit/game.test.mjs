// The game's rules through chessops: the engine's notation, moves typed or made on the board,
// lines in SAN, the results the rules decide and the engine's position command.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Chess } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { makeSan, parseSan } from 'chessops/san';
import { makeSquare, makeUci, parseSquare, squareFile } from 'chessops/util';
import { fenOf960 } from '../../page/chess960.js';
import {
  Game, boardDests, boardMove, engineUci, legalFromUci, lostOnTime, resigns, resultText, sanLine, typedMove,
} from '../../page/game.js';

const position = (fen) => Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
const CASTLES = 'r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1';

// A game played from FEN through SANS.
function played(sans, fen) {
  const game = new Game(fen ? position(fen) : undefined);
  let outcome = null;
  for (const san of sans) {
    const move = parseSan(game.current, san);
    assert.ok(move, `${san} in ${game.fen}`);
    outcome = game.play(move);
  }
  return { game, outcome };
}

describe('the engine\'s notation', () => {
  test('castling is the king\'s two-square move; other moves are as chessops writes them', () => {
    for (const [fen, san, uci] of [
      [CASTLES, 'O-O', 'e1g1'],
      [CASTLES, 'O-O-O', 'e1c1'],
      [CASTLES.replace(' w ', ' b '), 'O-O', 'e8g8'],
      [CASTLES.replace(' w ', ' b '), 'O-O-O', 'e8c8'],
      ['4k3/1P6/8/8/8/8/8/4K3 w - - 0 1', 'b8=N', 'b7b8n'],
      ['4k3/1P6/8/8/8/8/8/4K3 w - - 0 1', 'b8=Q', 'b7b8q'],
      [CASTLES, 'Kf1', 'e1f1'],
      [CASTLES, 'a4', 'a2a4'],
    ]) {
      const pos = position(fen);
      const move = parseSan(pos, san);
      assert.equal(engineUci(pos, move), uci, `${san} in ${fen}`);
      // chessops itself writes castling as the king taking its rook.
      if (san.startsWith('O-O')) assert.notEqual(makeUci(move), uci);
    }
  });

  test('a move in coordinates is taken only when legal, castling in either notation', () => {
    for (const [fen, text, san] of [
      [CASTLES, 'e1g1', 'O-O'],
      [CASTLES, 'e1h1', 'O-O'],
      [CASTLES, 'e1c1', 'O-O-O'],
      [CASTLES, 'a2a4', 'a4'],
      [CASTLES, 'a2a5', null],
      [CASTLES, 'e1e3', null],
      ['4k3/1P6/8/8/8/8/8/4K3 w - - 0 1', 'b7b8r', 'b8=R'],
      ['4k3/1P6/8/8/8/8/8/4K3 w - - 0 1', 'b7b8x', null],
      [CASTLES, 'Q@e4', null],
      [CASTLES, '', null],
      [CASTLES, '(none)', null],
    ]) {
      const pos = position(fen);
      const move = legalFromUci(pos, text);
      if (san === null) assert.equal(move, undefined, text);
      else assert.deepEqual(move, parseSan(pos, san), text);
    }
  });

  test('a typed move is SAN or coordinates, in either case of letters', () => {
    const start = Chess.default();
    for (const [text, uci] of [
      ['e4', 'e2e4'], [' Nf3 ', 'g1f3'], ['e2e4', 'e2e4'], ['G1F3', 'g1f3'], ['Nc3', 'b1c3'],
      ['e5', null], ['Ke2', null], ['Nf3x', null], ['e9', null], ['', null],
    ]) {
      const move = typedMove(start, text);
      assert.equal(move ? engineUci(start, move) : null, uci, text);
    }
  });

  test('a move on the board is a move, a promotion to choose, or nothing', () => {
    const promotion = position('4k3/1P6/8/8/8/8/8/4K3 w - - 0 1');
    for (const [pos, orig, dest, expected] of [
      [Chess.default(), 'e2', 'e4', { uci: 'e2e4' }],
      [Chess.default(), 'e2', 'e5', {}],
      [Chess.default(), 'e7', 'e5', {}],
      [position(CASTLES), 'e1', 'g1', { uci: 'e1g1' }],
      [position(CASTLES), 'e1', 'h1', { uci: 'e1g1' }],
      [promotion, 'b7', 'b8', { promotion: { from: 49, to: 57 } }],
      [promotion, 'e1', 'e2', { uci: 'e1e2' }],
      [Chess.default(), 'e2', 'z9', {}],
    ]) {
      const made = boardMove(pos, orig, dest);
      const got = made.move ? { uci: engineUci(pos, made.move) } : made;
      assert.deepEqual(got, expected, `${orig}-${dest}`);
    }
  });
});

describe('castling on the board in a Chess960 game', () => {
  // Start N with only the kings and rooks left on the back ranks, so that both sides may castle.
  function cleared(n, turn) {
    const [board, , rights] = fenOf960(n).split(' ');
    const rooksAndKings = board.replace(/[bnq]/gi, '1').replace(/1+/g, (ones) => String(ones.length));
    return position(`${rooksAndKings} ${turn} ${rights} - 0 1`);
  }

  test('the king\'s two-square move castles where it can mean nothing else, and the king onto its rook as before', () => {
    for (const { n, turn = 'w', whole = false, standard = false, castles } of [
      { n: 518, castles: { c1: 'O-O-O', g1: 'O-O' } }, // R...K..R
      { n: 518, standard: true, castles: { c1: 'O-O-O', g1: 'O-O' } }, // the standard game, as ever
      { n: 518, turn: 'b', castles: { c8: 'O-O-O', g8: 'O-O' } },
      { n: 746, castles: { d1: 'O-O' } }, // RK.....R: no square two files off towards a1
      { n: 959, castles: {} }, // RKR.....: d1 lies past the rook on c1
      { n: 404, castles: { e1: 'O-O-O' } }, // R.....KR: the king on g1 already stands where it castles with h1
      { n: 96, castles: {} }, // ....R.KR: e1 is the rook itself
      { n: 458, castles: { b1: 'O-O-O', f1: 'O-O' } }, // R..K...R
      { n: 458, turn: 'b', castles: { b8: 'O-O-O', f8: 'O-O' } },
      { n: 537, castles: { e1: 'O-O' } }, // R.K....R: the king on c1 already stands where it castles with a1
      { n: 141, castles: { d1: 'O-O-O' } }, // .R...K.R: h1 is the rook itself
      { n: 407, castles: { d1: 'O-O-O' } }, // R....KR.: h1 lies past the rook on g1
      { n: 458, whole: true, castles: {} }, // the start itself: pieces in the way
    ]) {
      const name = `${n}${standard ? ' standard' : ''} ${turn}${whole ? ' whole' : ''}`;
      const pos = whole ? position(fenOf960(n).replace(' w ', ` ${turn} `)) : cleared(n, turn);
      const king = pos.board.kingOf(pos.turn);
      const rooks = [...pos.castles.castlingRights.intersect(pos.board[pos.turn])];
      // The board offers the king's farther squares that are not its rooks' exactly where it castles.
      const dests = boardDests(pos, !standard).get(makeSquare(king)) ?? [];
      const farther = dests.filter((d) => Math.abs(squareFile(parseSquare(d)) - squareFile(king)) > 1 && !rooks.includes(parseSquare(d)));
      assert.deepEqual(farther.sort(), Object.keys(castles).sort(), name);
      for (const to of [king - 2, king + 2].filter((s) => s >> 3 === king >> 3 && !rooks.includes(s))) {
        const made = boardMove(pos, makeSquare(king), makeSquare(to), !standard);
        const san = castles[makeSquare(to)];
        if (!san) {
          assert.deepEqual(made, {}, `${name}: ${makeSquare(to)}`);
          continue;
        }
        assert.equal(makeSan(pos, made.move), san, `${name}: ${makeSquare(to)}`);
        // The engine in its Chess960 mode is sent the king onto its rook.
        assert.ok(rooks.includes(made.move.to), `${name}: ${makeUci(made.move)}`);
      }
      // The king onto its rook castles as before, wherever that is legal.
      for (const rook of rooks) {
        const made = boardMove(pos, makeSquare(king), makeSquare(rook), !standard);
        assert.deepEqual(made, pos.dests(king).has(rook) ? { move: { from: king, to: rook } } : {}, `${name}: onto ${makeSquare(rook)}`);
      }
    }
  });
});

describe('lines in SAN', () => {
  test('numbered from the position\'s move number, up to the first move that is not legal', () => {
    for (const [fen, uci, line] of [
      [undefined, ['e2e4', 'e7e5', 'g1f3'], '1. e4 e5 2. Nf3'],
      ['rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1', ['e7e5', 'g1f3', 'b8c6'], '1… e5 2. Nf3 Nc6'],
      ['r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4', ['h5f7'], '4. Qxf7#'],
      [CASTLES, ['e1g1', 'e8c8'], '1. O-O O-O-O'],
      [undefined, ['e2e4', 'e2e4', 'g1f3'], '1. e4'],
      [undefined, [''], ''],
    ]) {
      assert.equal(sanLine(fen ? position(fen) : Chess.default(), uci), line, uci.join(' '));
    }
  });
});

describe('the game', () => {
  test('each result the rules decide, with its score and words', () => {
    const knights = ['Nf3', 'Nf6', 'Ng1', 'Ng8'];
    for (const [name, sans, fen, result] of [
      ['mate', ['f3', 'e5', 'g4', 'Qh4#'], undefined, { score: '0-1', text: 'Black mates.' }],
      ['stalemate', ['Qb6'], 'k7/8/8/1Q6/8/8/8/K7 w - - 0 1', { score: '1/2-1/2', text: 'Draw by stalemate.' }],
      ['bare kings', ['Kxb2'], 'k7/8/8/8/8/8/1q6/K7 w - - 0 1', { score: '1/2-1/2', text: 'Draw: neither side can mate.' }],
      ['fifty moves', ['Rh3'], 'k7/8/8/8/8/8/7R/K7 w - - 99 80', { score: '1/2-1/2', text: 'Draw by the fifty-move rule.' }],
      ['threefold', [...knights, ...knights], undefined, { score: '1/2-1/2', text: 'Draw by threefold repetition.' }],
      ['twofold is no draw', knights, undefined, null],
      ['an ordinary move', ['e4'], undefined, null],
    ]) {
      assert.deepEqual(played(sans, fen).outcome, result, name);
    }
  });

  test('results the rules do not decide are written as the page shows them', () => {
    for (const [result, text] of [
      [lostOnTime('white'), '0-1 · White loses on time.'],
      [lostOnTime('black'), '1-0 · Black loses on time.'],
      [resigns('black'), '1-0 · Black resigns.'],
      [{ score: '1/2-1/2', text: 'Draw by stalemate.' }, '½-½ · Draw by stalemate.'],
      [{ score: '1/2-1/2', text: "Drawn (the PGN's result)." }, "½-½ · Drawn (the PGN's result)."],
      [null, ''],
    ]) {
      assert.equal(resultText(result), text);
    }
  });

  test('the position command starts from startpos or the FEN, with castling as the king\'s move', () => {
    for (const [sans, fen, command] of [
      [[], undefined, 'position startpos'],
      [['e4', 'e5', 'Nf3'], undefined, 'position startpos moves e2e4 e7e5 g1f3'],
      [['O-O', 'O-O-O'], CASTLES, `position fen ${CASTLES} moves e1g1 e8c8`],
      [[], '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1', 'position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1'],
    ]) {
      assert.equal(played(sans, fen).game.positionCommand(), command);
    }
  });

  test('in a Chess960 game the start is always a FEN, and castling is the king taking its rook', () => {
    const INITIAL = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
    const RK = 'rk4nr/pppppppp/8/8/8/8/PPPPPPPP/RK4NR w HAha - 0 1';
    for (const [sans, fen, command] of [
      [[], INITIAL, `position fen ${INITIAL}`],
      [['O-O', 'O-O-O'], CASTLES, `position fen ${CASTLES} moves e1h1 e8a8`],
      // The rights as chessops writes them: the outermost rooks' as KQkq.
      [['O-O-O'], RK, `position fen ${RK.replace('HAha', 'KQkq')} moves b1a1`],
    ]) {
      const game = new Game(position(fen));
      game.chess960 = true;
      for (const san of sans) game.play(parseSan(game.current, san));
      assert.equal(game.positionCommand(), command, fen);
    }
  });

  test('a recorded result holds for the game as loaded, and a move played on drops it', () => {
    const recorded = { score: '0-1', text: "Black wins (the PGN's result).", recorded: true };
    const game = new Game();
    const moves = played(['e4', 'e5', 'Ke2']).game.moves;
    game.load(Chess.default(), moves, recorded);
    assert.deepEqual(game.result, recorded);
    assert.equal(game.fen, 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPPKPPP/RNBQ1BNR b kq - 1 2');
    game.play(parseSan(game.current, 'Nf6'));
    assert.equal(game.result, null);
    // The final position's own result stands over the one recorded.
    const mate = played(['f3', 'e5', 'g4', 'Qh4#']).game.moves;
    game.load(Chess.default(), mate, { score: '1-0', text: "White wins (the PGN's result).", recorded: true });
    assert.deepEqual(game.result, { score: '0-1', text: 'Black mates.' });
  });

  test('the move list pairs each number\'s moves, and a game from Black\'s move opens with "…"', () => {
    for (const [sans, fen, rows] of [
      [['e4', 'e5', 'Nf3'], undefined, [{ number: 1, text: 'e4 e5' }, { number: 2, text: 'Nf3' }]],
      [['e5', 'Nf3', 'Nc6'], 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 7',
        [{ number: 7, text: '… e5' }, { number: 8, text: 'Nf3 Nc6' }]],
      [[], undefined, []],
    ]) {
      const { game } = played(sans, fen);
      assert.deepEqual(game.moveRows(), rows);
      assert.equal(game.fen, makeFen(game.current.toSetup()));
    }
  });
});
