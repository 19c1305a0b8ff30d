// Positions and games in and out: FEN and PGN read and written through chessops, and what each
// of its refusals means, in words.
import { Chess } from 'chessops/chess';
import { INITIAL_FEN, makeFen, parseFen } from 'chessops/fen';
import { defaultGame, makePgn, parsePgn, startingPosition } from 'chessops/pgn';
import { needsChess960 } from './chess960.js';
import { GameTree } from './tree.js';

// What each of the rules library's refusals of a FEN or a position means.
export const SETUP_ERRORS = {
  ERR_FEN: 'it has more than six fields, or a "]" with no "[" before it',
  ERR_BOARD: 'its first field must be the board: eight ranks from the eighth down, separated by "/", ' +
    'each of eight squares in letters (KQRBNP for White, kqrbnp for Black) and digits (empty squares)',
  ERR_POCKETS: 'the board has more than eight ranks',
  ERR_TURN: 'its second field, the side to move, must be "w" or "b"',
  ERR_CASTLING: 'its third field, the castling rights, must be "-" or letters of KQkq, at most two for each side',
  ERR_EP_SQUARE: 'its fourth field, the en-passant square, must be "-" or a square such as e3',
  // Three-check games add a count of checks; the library reads any field past the sixth as one.
  ERR_REMAINING_CHECKS: 'it has more than six fields, or a field with "+" that is not a count of checks such as 3+3',
  ERR_HALFMOVES: 'its fifth field, the moves since the last capture or pawn move, must be a whole number',
  ERR_FULLMOVES: 'its sixth field, the move number, must be a whole number',
  ERR_EMPTY: 'the board is empty',
  ERR_KINGS: 'each side must have exactly one king',
  ERR_OPPOSITE_CHECK: 'the side not to move is in check',
  ERR_PAWNS_ON_BACKRANK: 'a pawn stands on the first or the last rank',
  ERR_VARIANT: 'it is a variant, and this page plays standard chess only',
};

const setupError = (error) => SETUP_ERRORS[error.message] ?? 'it cannot be read';

// A FEN as a position: {pos}, or {error} that says in a sentence what is wrong with it.
export function readFen(text) {
  const setup = parseFen(text.trim());
  if (setup.isErr) return { error: `Not a FEN: ${setupError(setup.error)}.` };
  const pos = Chess.fromSetup(setup.value);
  if (pos.isErr) return { error: `Not a legal position: ${setupError(pos.error)}.` };
  return { pos: pos.value };
}

// The FEN field's message for a FEN it refused: the board stays as it was.
export const fenFieldError = (error) => `${error} The position is kept.`;

// The position of a link ending in "#fen=…" (blanks may be written as "_"): {pos}, {error}, or
// null for a link without one.
export function readLink(hash) {
  const match = /^#fen=(.+)$/.exec(hash);
  if (!match) return null;
  let text;
  try {
    text = decodeURIComponent(match[1]).replace(/_/g, ' ');
  } catch {
    text = '';
  }
  const read = readFen(text);
  return read.error ? { error: `The link's position is not valid: ${read.error}` } : read;
}

// A result the final position does not show (a resignation, a draw agreed), as the PGN gives it.
const RECORDED_RESULTS = {
  '1-0': "White wins (the PGN's result).",
  '0-1': "Black wins (the PGN's result).",
  '1/2-1/2': "Drawn (the PGN's result).",
};

// The games of a PGN text: {games} (chessops' games, in the order written), or {error} in words.
export function readPgnGames(text) {
  const games = parsePgn(text);
  return games.length ? { games } : { error: 'No game found in the PGN.' };
}

// What the list of a PGN's games shows for game I: "2. Carlsen – Caruana, Candidates 1-0".
export function gameLabel(game, i) {
  const known = (name) => {
    const value = game.headers.get(name);
    return value && !/^[?.]*$/.test(value) ? value : null; // "?" is a PGN's word for unknown
  };
  const players = known('White') || known('Black') ? `${known('White') ?? '?'} – ${known('Black') ?? '?'}` : null;
  const words = [players, known('Event')].filter(Boolean).join(', ');
  const result = game.headers.get('Result');
  return `${i + 1}. ${words || 'Game'}${result && result !== '*' ? ` ${result}` : ''}`;
}

// One game of a PGN as a tree: {tree} with its side lines, comments and headers, the cursor at
// the main line's end and the result of its Result header recorded there (none for "*"); or
// {error} in words. Nothing of a game with an illegal move is taken.
// The Variant headers that name Chess960 (chessops reads them all as chess).
const CHESS960_NAMES = /^(chess ?960|fischer ?random|fischerandom)$/i;

export function readPgnGame(game) {
  const start = startingPosition(game.headers);
  // The library sets up the variants it knows; the engine plays standard chess.
  if (start.isErr || start.value.rules !== 'chess') {
    const why = start.isErr ? setupError(start.error) : SETUP_ERRORS.ERR_VARIANT;
    return { error: `The PGN's starting position is not valid: ${why}.` };
  }
  const score = game.headers.get('Result');
  const result = RECORDED_RESULTS[score] ? { score, text: RECORDED_RESULTS[score], recorded: true } : null;
  const chess960 = CHESS960_NAMES.test(game.headers.get('Variant') ?? '') || needsChess960(start.value);
  const read = GameTree.fromPgn(start.value, game.moves, { headers: new Map(game.headers), comments: game.comments ?? [], result, chess960 });
  if (read.illegal) {
    const { ply, san, main } = read.illegal;
    return { error: `Move ${ply}${main ? '' : ' of a side line'} (${san}) is not legal there; nothing was loaded.` };
  }
  return read;
}

// The first game of a PGN: {start, moves, recorded} with its start position, its main line as
// chessops moves and the result of its Result header (null for "*" or none); or {error} in words.
export function readPgn(text) {
  const read = readPgnGames(text);
  if (read.error) return read;
  const first = readPgnGame(read.games[0]);
  if (first.error) return first;
  const { tree } = first;
  return { start: tree.start, moves: tree.moves(tree.mainline()), recorded: tree.result };
}

// A PGN date: "2025.01.31".
export const pgnDate = (date) => date.toISOString().slice(0, 10).replace(/-/g, '.');

// The tree as a PGN, its side lines and comments with it. A loaded game's own headers are
// written again; a game of the page's gets Event, Site, Date, White and Black from HEADERS, and
// WhiteElo and BlackElo where it gives them. The result is that of the main line's end, and a
// start position other than the usual comes from the tree.
export function writePgn(tree, headers) {
  const pgn = defaultGame();
  if (tree.headers) for (const [name, value] of tree.headers) pgn.headers.set(name, value);
  else {
    for (const name of ['Event', 'Site', 'Date', 'White', 'Black']) pgn.headers.set(name, headers[name]);
    for (const name of ['WhiteElo', 'BlackElo']) if (headers[name]) pgn.headers.set(name, headers[name]);
  }
  const result = tree.mainlineGame().result;
  pgn.headers.set('Result', result ? result.score : '*');
  const startFen = makeFen(tree.start.toSetup());
  // A Chess960 game names its variant and its start, even the standard one.
  if (tree.chess960) pgn.headers.set('Variant', 'Chess960');
  if (startFen !== INITIAL_FEN || tree.chess960) {
    pgn.headers.set('SetUp', '1');
    pgn.headers.set('FEN', startFen);
  }
  pgn.comments = tree.comments;
  pgn.moves = tree.root;
  return makePgn(pgn);
}

// Who played in a game on the page: in play, "You" and Vexa; in analysis nobody in particular.
export function players(mode, userColor) {
  if (mode !== 'play') return { White: '?', Black: '?' };
  return { White: userColor === 'white' ? 'You' : 'Vexa', Black: userColor === 'black' ? 'You' : 'Vexa' };
}

export const pgnEvent = (mode) => (mode === 'play' ? 'Game against Vexa' : 'Analysis with Vexa');
