// FEN and PGN in and out: each refusal said in words, a link's position, a PGN's Result header
// kept, and a PGN written that reads back to the game.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Chess } from 'chessops/chess';
import { INITIAL_FEN, makeFen } from 'chessops/fen';
import { parsePgn } from 'chessops/pgn';
import { makeSan, parseSan } from 'chessops/san';
import { Game } from '../../page/game.js';
import { GameTree } from '../../page/tree.js';
import { fenFieldError, pgnDate, pgnEvent, players, readFen, readLink, readPgn, readPgnGames, readPgnGame, writePgn } from '../../page/pgn-fen.js';
import { needsChess960, position960 } from '../../page/chess960.js';

const START_BOARD = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR';
const NOT_A_BOARD = 'Not a FEN: its first field must be the board: eight ranks from the eighth down, separated by "/", ' +
  'each of eight squares in letters (KQRBNP for White, kqrbnp for Black) and digits (empty squares).';
const TOO_MANY_FIELDS = 'Not a FEN: it has more than six fields, or a "]" with no "[" before it.';

// One case for each way chessops can refuse a FEN or its position.
const BAD_FENS = [
  ['rnbqkbnr/pppppppp/8/8 w KQkq - 0 1', NOT_A_BOARD],
  ['hello', NOT_A_BOARD],
  ['', NOT_A_BOARD],
  ['rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', NOT_A_BOARD],
  ['8/8/8/8/8/8/8/8] w - - 0 1', TOO_MANY_FIELDS],
  ['k7/8/8/8/8/8/8/K6R b - - 0 1 3+3 extra', TOO_MANY_FIELDS],
  [`${START_BOARD}/8 w KQkq - 0 1`, 'Not a FEN: the board has more than eight ranks.'],
  [`${START_BOARD} x KQkq - 0 1`, 'Not a FEN: its second field, the side to move, must be "w" or "b".'],
  [`${START_BOARD} w KQkx - 0 1`, 'Not a FEN: its third field, the castling rights, must be "-" or letters of KQkq, at most two for each side.'],
  [`${START_BOARD} w KQkq e9 0 1`, 'Not a FEN: its fourth field, the en-passant square, must be "-" or a square such as e3.'],
  ['k7/8/8/8/8/8/8/K6R b - - 0 1 extra', 'Not a FEN: it has more than six fields, or a field with "+" that is not a count of checks such as 3+3.'],
  [`${START_BOARD} w KQkq - x 1`, 'Not a FEN: its fifth field, the moves since the last capture or pawn move, must be a whole number.'],
  [`${START_BOARD} w KQkq - 0 x`, 'Not a FEN: its sixth field, the move number, must be a whole number.'],
  ['8/8/8/8/8/8/8/8 w - - 0 1', 'Not a legal position: the board is empty.'],
  ['k7/8/8/8/8/8/8/7R w - - 0 1', 'Not a legal position: each side must have exactly one king.'],
  ['K7/8/8/8/8/8/8/k6R w - - 0 1', 'Not a legal position: the side not to move is in check.'],
  ['k7/8/8/8/8/8/8/K5P1 w - - 0 1', 'Not a legal position: a pawn stands on the first or the last rank.'],
];

// A game of SANS from START.
function gameOf(sans, start = Chess.default()) {
  const game = new Game(start);
  for (const san of sans) game.play(parseSan(game.current, san));
  return game;
}

// The tree of a game's one line, as the page holds it.
const treeOf = (game) => GameTree.fromLine(game.positions[0], game.moves, game.result);

const HEADERS = { Event: 'Game against Vexa', Site: 'local', Date: '2025.01.31', White: 'You', Black: 'Vexa' };

describe('FEN', () => {
  test('a FEN chessops refuses is refused in words', () => {
    for (const [fen, error] of BAD_FENS) assert.deepEqual(readFen(fen), { error }, fen);
  });

  test('a valid FEN, blanks around it or not, is its position', () => {
    for (const fen of [INITIAL_FEN, '  8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1\n', '4k3/8/8/8/8/8/4P3/4K3 b - - 3 40']) {
      const { pos, error } = readFen(fen);
      assert.equal(error, undefined, fen);
      assert.equal(makeFen(pos.toSetup()), fen.trim());
    }
  });

  test('the FEN field keeps the board when it refuses', () => {
    assert.equal(fenFieldError(readFen('hello').error), `${NOT_A_BOARD} The position is kept.`);
  });

  test('a link\'s position is read from "#fen=", with "_" for blanks', () => {
    const fen = '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1';
    for (const [hash, expected] of [
      ['', null],
      ['#', null],
      ['#pgn=1', null],
      [`#fen=${encodeURIComponent(fen)}`, fen],
      [`#fen=${fen.replace(/ /g, '_')}`, fen],
      ['#fen=hello', { error: `The link's position is not valid: ${NOT_A_BOARD}` }],
      ['#fen=%E0%A4%A', { error: `The link's position is not valid: ${NOT_A_BOARD}` }],
      [`#fen=${encodeURIComponent('8/8/8/8/8/8/8/8 w - - 0 1')}`, { error: "The link's position is not valid: Not a legal position: the board is empty." }],
    ]) {
      const read = readLink(hash);
      assert.deepEqual(read?.pos ? makeFen(read.pos.toSetup()) : read, expected, hash);
    }
  });
});

describe('PGN in', () => {
  test('the first game\'s start, main line and Result header are read', () => {
    const pgn = '[Event "Casual"]\n[Result "1-0"]\n\n1. e4 e5 2. Bc4 (2. Nf3 Nc6) Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n\n[Event "Second"]\n\n1. d4 *\n';
    const read = readPgn(pgn);
    const game = new Game();
    game.load(read.start, read.moves, read.recorded);
    assert.deepEqual(game.sans, ['e4', 'e5', 'Bc4', 'Nc6', 'Qh5', 'Nf6', 'Qxf7#']);
    // The start position handed back is the one before the moves, not the one after.
    assert.equal(makeFen(read.start.toSetup()), INITIAL_FEN);
  });

  test('a result the board does not show is the Result header\'s, in words', () => {
    for (const [result, recorded] of [
      ['1-0', { score: '1-0', text: "White wins (the PGN's result).", recorded: true }],
      ['0-1', { score: '0-1', text: "Black wins (the PGN's result).", recorded: true }],
      ['1/2-1/2', { score: '1/2-1/2', text: "Drawn (the PGN's result).", recorded: true }],
      ['*', null],
      ['2-0', null],
      [null, null],
    ]) {
      const header = result === null ? '' : `[Result "${result}"]\n\n`;
      assert.deepEqual(readPgn(`${header}1. e4 e5 2. Ke2`).recorded, recorded, String(result));
    }
  });

  test('a PGN from a FEN starts there', () => {
    const fen = '4k3/8/8/8/8/8/4P3/4K3 b - - 0 1';
    const read = readPgn(`[SetUp "1"]\n[FEN "${fen}"]\n\n1... Kd7 2. e4 *`);
    assert.equal(makeFen(read.start.toSetup()), fen);
    assert.equal(read.moves.length, 2);
  });

  test('a PGN that cannot be loaded is refused whole, in words', () => {
    for (const [pgn, error] of [
      ['1. e4 e5 2. Ke3 Nc6', 'Move 3 (Ke3) is not legal there; nothing was loaded.'],
      ['1. e4 e4', 'Move 2 (e4) is not legal there; nothing was loaded.'],
      ['[FEN "8/8/8 w - - 0 1"]\n\n1. e4', `The PGN's starting position is not valid: ${NOT_A_BOARD.slice('Not a FEN: '.length)}`],
      ['[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n*', "The PGN's starting position is not valid: the board is empty."],
      ['[Variant "Atomic"]\n\n1. e4', "The PGN's starting position is not valid: it is a variant, and this page plays standard chess only."],
      ['[Variant "Fog of war"]\n\n1. e4', "The PGN's starting position is not valid: it is a variant, and this page plays standard chess only."],
      ['', 'No game found in the PGN.'],
    ]) {
      assert.deepEqual(readPgn(pgn), { error }, pgn);
    }
  });
});

describe('PGN out', () => {
  test('the Result header is the game\'s result, or "*" while it goes on', () => {
    const mate = gameOf(['f3', 'e5', 'g4', 'Qh4#']);
    mate.result = mate.outcome();
    const resigned = gameOf(['e4']);
    resigned.result = { score: '1-0', text: 'Black resigns.' };
    for (const [game, result] of [[gameOf(['e4', 'e5']), '*'], [mate, '0-1'], [resigned, '1-0'], [new Game(), '*']]) {
      const [read] = parsePgn(writePgn(treeOf(game), HEADERS));
      assert.equal(read.headers.get('Result'), result);
    }
  });

  test('the headers given and the start position are written, and the moves replay to the game', () => {
    const start = Chess.fromSetup(readFen('r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1').pos.toSetup()).unwrap();
    for (const [game, setUp] of [[gameOf(['e4', 'e5', 'Nf3']), undefined], [gameOf(['O-O', 'O-O-O', 'Kh1'], start), '1']]) {
      const [read] = parsePgn(writePgn(treeOf(game), HEADERS));
      for (const [name, value] of Object.entries(HEADERS)) assert.equal(read.headers.get(name), value, name);
      assert.equal(read.headers.get('SetUp'), setUp);
      assert.equal(read.headers.get('FEN'), setUp ? game.startFen : undefined);
      // Read back by the page, it is the same game.
      const back = readPgn(writePgn(treeOf(game), HEADERS));
      const replay = new Game();
      replay.load(back.start, back.moves);
      assert.equal(replay.fen, game.fen);
      assert.deepEqual(back.moves.map((m, i) => makeSan(replay.positions[i], m)), game.sans);
    }
  });

  test('a recorded result goes out as it came in', () => {
    const read = readPgn('[Result "0-1"]\n\n1. e4 e5 2. Ke2 0-1');
    const game = new Game();
    game.load(read.start, read.moves, read.recorded);
    assert.equal(parsePgn(writePgn(treeOf(game), HEADERS))[0].headers.get('Result'), '0-1');
  });

  test('the players and the event are those of the mode', () => {
    for (const [mode, color, who, event] of [
      ['play', 'white', { White: 'You', Black: 'Vexa' }, 'Game against Vexa'],
      ['play', 'black', { White: 'Vexa', Black: 'You' }, 'Game against Vexa'],
      ['analyse', 'white', { White: '?', Black: '?' }, 'Analysis with Vexa'],
    ]) {
      assert.deepEqual(players(mode, color), who);
      assert.equal(pgnEvent(mode), event);
    }
    assert.equal(pgnDate(new Date('2025-01-31T23:59:00Z')), '2025.01.31');
  });
});

describe('Chess960 in and out', () => {
  test('a Chess960 game goes out with its Variant and FEN headers and comes in again as Chess960', () => {
    for (const n of [518, 746]) {
      const tree = new GameTree(position960(n), { chess960: true });
      for (const san of n === 518 ? ['Nf3', 'Nf6', 'g3', 'g6', 'Bg2', 'Bg7', 'O-O'] : ['Nb3', 'a6', 'Ne3', 'h6', 'O-O-O']) {
        tree.play(parseSan(tree.game().current, san));
      }
      const text = writePgn(tree, HEADERS);
      const [read] = parsePgn(text);
      assert.equal(read.headers.get('Variant'), 'Chess960', String(n));
      assert.equal(read.headers.get('FEN'), makeFen(position960(n).toSetup()), String(n));
      const back = readPgnGame(readPgnGames(text).games[0]);
      assert.equal(back.tree.chess960, true, String(n));
      assert.equal(back.tree.game().positionCommand(), tree.game().positionCommand(), String(n));
      assert.match(tree.game().positionCommand(), n === 518 ? / e1h1$/ : / b1a1$/);
    }
  });

  test('a position whose castling rights need Chess960 is taken as Chess960', () => {
    for (const [fen, needs] of [
      [INITIAL_FEN, false],
      ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', false],
      ['4k3/8/8/8/8/8/8/4K3 w - - 0 1', false],
      ['rk4nr/pppppppp/8/8/8/8/PPPPPPPP/RK4NR w HAha - 0 1', true],
      ['bbqnrnkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNRNKR w HEhe - 0 1', true],
      ['4k3/8/8/8/8/8/8/1R2K2R w B - 0 1', true],
    ]) {
      assert.equal(needsChess960(readFen(fen).pos), needs, fen);
    }
  });
});
