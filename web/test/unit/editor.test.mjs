// The board editor's position: pieces, side, castling and en passant written as a FEN, what the
// board allows of them, and positions the rules library refuses refused in its words.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Chess } from 'chessops/chess';
import { INITIAL_FEN } from 'chessops/fen';
import { boardOf, castlingPossible, editorFen, editorState, epSquares, readEditor } from '../../page/editor.js';
import { readFen } from '../../page/pgn-fen.js';

// The pieces of a board as the page's board holds them, from "Ke1 Ra1 kd8 Pb5" (capitals White's).
function pieces(text) {
  const roles = { k: 'king', q: 'queen', r: 'rook', b: 'bishop', n: 'knight', p: 'pawn' };
  return new Map(text.split(' ').filter(Boolean).map((word) => [word.slice(1), {
    role: roles[word[0].toLowerCase()],
    color: word[0] === word[0].toUpperCase() ? 'white' : 'black',
  }]));
}

const state = (text, turn = 'white', castling = '', ep = '') => ({ board: boardOf(pieces(text)), turn, castling: new Set(castling), ep });

describe('the editor', () => {
  test('the position is written as a FEN with the rights and the en-passant square the board allows', () => {
    for (const [name, s, fen] of [
      ['kings alone', state('Ke1 ke8'), '4k3/8/8/8/8/8/8/4K3 w - - 0 1'],
      ['Black to move', state('Ke1 ke8', 'black'), '4k3/8/8/8/8/8/8/4K3 b - - 0 1'],
      ['all four rights', state('Ke1 Ra1 Rh1 ke8 ra8 rh8', 'white', 'KQkq'), 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1'],
      ['a right without its rook', state('Ke1 Ra1 ke8 rh8', 'white', 'KQkq'), '4k2r/8/8/8/8/8/8/R3K3 w Qk - 0 1'],
      ['a right without its king', state('Kd1 Ra1 Rh1 ke8', 'white', 'KQ'), '4k3/8/8/8/8/8/8/R2K3R w - - 0 1'],
      ['an en-passant square behind a pawn just pushed', state('Ke1 Pe5 ke8 pd5', 'white', '', 'd6'), '4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1'],
      ['an en-passant square with no pawn before it', state('Ke1 Pe5 ke8 pd5', 'white', '', 'c6'), '4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1'],
      ['a square off the board left out', { ...state('Ke1 ke8'), board: boardOf(new Map([...pieces('Ke1 ke8'), ['a0', { role: 'queen', color: 'white' }]])) }, '4k3/8/8/8/8/8/8/4K3 w - - 0 1'],
    ]) {
      assert.equal(editorFen(s), fen, name);
    }
  });

  test('castling needs the king and the rook on their squares; en passant a pawn that has just gone two squares', () => {
    assert.deepEqual([...castlingPossible(state('Ke1 Ra1 Rh1 ke8 ra8').board)].sort(), ['K', 'Q', 'q']);
    assert.deepEqual([...castlingPossible(state('Ke2 Ra1 Rh1 ke8 Rh8').board)], []);
    assert.deepEqual(epSquares(state('Ke1 ke8 pa5 pd5 nd7 pg5 Pb5').board, 'white'), ['a6', 'g6']);
    assert.deepEqual(epSquares(state('Ke1 ke8 pd6 pd5').board, 'white'), []);
    assert.deepEqual(epSquares(state('Ke1 ke8 Pc4 Ph4 Ph3').board, 'black'), ['c3']);
  });

  test('a position the rules library refuses is refused in its words', () => {
    for (const [name, s, error] of [
      ['an empty board', state(''), 'Not a legal position: the board is empty.'],
      ['a king missing', state('Ke1 Qd1'), 'Not a legal position: each side must have exactly one king.'],
      ['two white kings', state('Ke1 Kd1 ke8'), 'Not a legal position: each side must have exactly one king.'],
      ['the side not to move in check', state('Ke1 Re7 ke8', 'white'), 'Not a legal position: the side not to move is in check.'],
      ['a pawn on the last rank', state('Ke1 Pa8 ke8'), 'Not a legal position: a pawn stands on the first or the last rank.'],
    ]) {
      assert.deepEqual(readEditor(s), { error }, name);
    }
    const read = readEditor(state('Ke1 Re7 ke8', 'black'));
    assert.equal(read.pos.isCheck(), true);
  });

  test('set up from a position, the editor writes that position again', () => {
    for (const fen of [INITIAL_FEN, 'r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1', '4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1']) {
      const pos = fen === INITIAL_FEN ? Chess.default() : readFen(fen).pos;
      const s = editorState(pos);
      // The move counters start again.
      assert.equal(editorFen(s), fen.replace(/ \d+ \d+$/, ' 0 1'), fen);
    }
  });
});
