// Which sound a move makes: a quiet move, a capture (en passant too), a check (a capture that
// checks is a check), and castling onto one's own rook, which takes nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Chess } from 'chessops/chess';
import { parseFen } from 'chessops/fen';
import { parseSan } from 'chessops/san';
import { TONES, soundFor } from '../../page/sound.js';

const position = (fen) => Chess.fromSetup(parseFen(fen).unwrap()).unwrap();

test('each move\'s sound', () => {
  for (const [fen, san, kind] of [
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', 'e4', 'move'],
    ['rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2', 'exd5', 'capture'],
    ['rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3', 'exf6', 'capture'],
    ['rnbqkbnr/pppp1ppp/8/4p3/4P3/5Q2/PPPP1PPP/RNB1KBNR w KQkq - 0 2', 'Qxf7+', 'check'],
    ['rnbqkbnr/pppp1ppp/8/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 0 2', 'Bxf7+', 'check'],
    ['rnbqkbnr/ppp2ppp/8/3pp3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3', 'Bb5+', 'check'],
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', 'O-O', 'move'],
    ['r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1', 'O-O-O', 'move'],
  ]) {
    const pos = position(fen);
    const move = parseSan(pos, san);
    assert.ok(move, san);
    assert.equal(soundFor(pos, move), kind, `${fen} ${san}`);
  }
});

test('the sounds differ from each other', () => {
  const firsts = Object.values(TONES).map((tones) => tones[0][0]);
  assert.equal(new Set(firsts).size, firsts.length);
});
