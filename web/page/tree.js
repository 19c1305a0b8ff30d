// The game as a tree of moves, as a PGN holds it: the main line, the side lines played or
// loaded beside it, and the comments. The nodes are chessops' PGN nodes (Node, ChildNode), so a
// PGN read is the tree and the tree is written as a PGN as it is. Each node's data is a PGN
// node's ({san, comments, startingComments, nags}) with the chessops move it stands for. The
// cursor is the list of nodes from the root to the move shown.
import { Chess } from 'chessops/chess';
import { ChildNode, Node, parseComment } from 'chessops/pgn';
import { makeSan, parseSan } from 'chessops/san';
import { Game } from './game.js';

// A path names a node by the child index taken at each step from the root: "0.0.1"; the root is "".
export const pathText = (indices) => indices.join('.');
export const pathIndices = (text) => (text === '' ? [] : text.split('.').map(Number));

export class GameTree {
  constructor(start = Chess.default(), { headers = null, comments = [], result = null, chess960 = false } = {}) {
    this.start = start.clone();
    this.chess960 = chess960; // a Chess960 game, whose castling the engine takes as king takes rook
    this.root = new Node();
    this.cursor = [];
    this.headers = headers; // a loaded PGN's own headers, written again on export; null for a game of the page
    this.comments = comments; // the game's comments before its first move
    // A result at the main line's end that its position does not show (a PGN's Result, a
    // resignation, a loss on time). It goes with that end: a move played on, or another main
    // line, drops it.
    this.result = result;
  }

  // START with MOVES played from it, as a main line alone.
  static fromLine(start, moves, result = null) {
    const tree = new GameTree(start, { result });
    for (const move of moves) tree.play(move, { keepResult: true });
    return tree;
  }

  // The tree of a PGN's moves (chessops' ROOT) from START: {tree}, or {illegal: {ply, san, main}}
  // for the first move found that is not legal where it stands (PLY counts from 1 along its
  // line; MAIN tells whether it is on the main line). Each SAN is written again as chessops
  // writes it.
  static fromPgn(start, root, options = {}) {
    const tree = new GameTree(start, options);
    const stack = [{ from: root, to: tree.root, pos: start.clone(), ply: 1, main: true }];
    while (stack.length) {
      const { from, to, pos, ply, main } = stack.pop();
      for (const [i, child] of from.children.entries()) {
        const move = parseSan(pos, child.data.san);
        if (!move) return { illegal: { ply, san: child.data.san, main: main && i === 0 } };
        const node = new ChildNode({ ...child.data, san: makeSan(pos, move), move });
        to.children.push(node);
        const after = pos.clone();
        after.play(move);
        stack.push({ from: child, to: node, pos: after, ply: ply + 1, main: main && i === 0 });
      }
    }
    tree.toEnd();
    return { tree };
  }

  get node() {
    return this.cursor.length ? this.cursor[this.cursor.length - 1] : this.root;
  }

  get path() {
    return pathText(this.indicesOf(this.cursor));
  }

  // The child indices of NODES, a line from the root.
  indicesOf(nodes) {
    let parent = this.root;
    return nodes.map((node) => {
      const i = parent.children.indexOf(node);
      parent = node;
      return i;
    });
  }

  // The nodes of PATH from the root, or null where it names no node.
  nodesAt(path) {
    const nodes = [];
    let parent = this.root;
    for (const i of pathIndices(path)) {
      const node = Number.isInteger(i) ? parent.children[i] : undefined;
      if (!node) return null;
      nodes.push(node);
      parent = node;
    }
    return nodes;
  }

  mainline() {
    return [...this.root.mainlineNodes()];
  }

  // Whether NODES lie on the main line: each its parent's first child.
  onMainline(nodes = this.cursor) {
    return this.indicesOf(nodes).every((i) => i === 0);
  }

  atMainlineEnd() {
    return this.onMainline() && this.node.children.length === 0;
  }

  moves(nodes = this.cursor) {
    return nodes.map((n) => n.data.move);
  }

  // The line up to the cursor as a Game: its positions, its rules' result and, at the main
  // line's end, the result recorded there.
  game() {
    const game = new Game(this.start);
    game.chess960 = this.chess960;
    game.load(this.start, this.moves(), this.atMainlineEnd() ? this.result : null);
    return game;
  }

  // The main line to its end as a Game, wherever the cursor is.
  mainlineGame() {
    const game = new Game(this.start);
    game.chess960 = this.chess960;
    game.load(this.start, this.moves(this.mainline()), this.result);
    return game;
  }

  position() {
    const pos = this.start.clone();
    for (const move of this.moves()) pos.play(move);
    return pos;
  }

  // Plays MOVE (legal at the cursor) from the cursor: into the move already there, or as a new
  // child, which is the main continuation where there was none and a side line otherwise. A
  // move played on from the main line's end drops the result recorded there.
  play(move, { keepResult = false } = {}) {
    const pos = this.position();
    const san = makeSan(pos, move);
    const parent = this.node;
    let child = parent.children.find((c) => c.data.san === san);
    if (!child) {
      if (!keepResult && this.atMainlineEnd()) this.result = null;
      child = new ChildNode({ san, move });
      parent.children.push(child);
    }
    this.cursor.push(child);
    return child;
  }

  // ---- Moving through the tree; each returns whether the cursor moved. ----

  back() {
    return this.cursor.pop() !== undefined;
  }

  forward() {
    const next = this.node.children[0];
    if (next) this.cursor.push(next);
    return !!next;
  }

  toStart() {
    const moved = this.cursor.length > 0;
    this.cursor = [];
    return moved;
  }

  // To the end of the line the cursor is on: its first children from here on.
  toEnd() {
    let moved = false;
    while (this.forward()) moved = true;
    return moved;
  }

  goTo(path) {
    const nodes = this.nodesAt(path);
    if (!nodes || pathText(this.indicesOf(nodes)) === this.path) return false;
    this.cursor = nodes;
    return true;
  }

  // ---- Changing the tree. ----

  // Makes the line through PATH the main line: at each step its node becomes its parent's
  // first child. Returns whether anything changed.
  promote(path = this.path) {
    const nodes = this.nodesAt(path);
    if (!nodes || this.onMainline(nodes)) return false;
    const end = this.root.end();
    let parent = this.root;
    for (const node of nodes) {
      parent.children = [node, ...parent.children.filter((c) => c !== node)];
      parent = node;
    }
    if (this.root.end() !== end) this.result = null;
    return true;
  }

  // Deletes the move at PATH and everything after it; a cursor inside goes to the move before.
  // Returns whether anything changed.
  remove(path = this.path) {
    const nodes = this.nodesAt(path);
    if (!nodes?.length) return false;
    const node = nodes[nodes.length - 1];
    const parent = nodes.length > 1 ? nodes[nodes.length - 2] : this.root;
    const end = this.root.end();
    parent.children = parent.children.filter((c) => c !== node);
    const inside = this.cursor.indexOf(node);
    if (inside >= 0) this.cursor = this.cursor.slice(0, inside);
    if (this.root.end() !== end) this.result = null;
    return true;
  }

  // Cuts the main line down to its first LENGTH moves and puts the cursor at its end.
  truncateMainline(length) {
    const line = this.mainline();
    if (length < line.length) this.remove(pathText(new Array(length + 1).fill(0)));
    this.cursor = this.mainline();
  }
}

// ---- The move list, as the page shows it. ----

// A comment's words without its commands ("[%clk 0:03:00]" and the like).
const commentText = (text) => parseComment(text).text.trim();

// The move list: the main line in rows of a number with White's and Black's move, and, after a
// move that has them, an interrupt with its comments and the side lines that branch off there.
// A side line is a block at a depth (1 beside the main line); its own side lines are written
// inline in parentheses where they never branch again, and otherwise as blocks one deeper, as
// the continuation is then.
// Rows: {type: 'row', number, white, black} (a move or null); interrupts: {type: 'interrupt',
// comments: [text], blocks: [{depth, items}]}, with items {move} (a move with `number` "3." or
// "3…" where it is written, or ''), {comment} or {paren: '(' | ')'}. A move is {san, path, current}.
export function moveList(tree) {
  const current = tree.path;
  const firstPly = tree.start.turn === 'white' ? 0 : 1; // the start's ply within its move number
  const fullmoves = tree.start.fullmoves;
  const numberOf = (ply) => fullmoves + Math.floor((ply + firstPly) / 2);
  const whiteAt = (ply) => (ply + firstPly) % 2 === 0;
  const moveOf = (node, path) => ({ san: node.data.san, path, current: path === current });
  const commentsOf = (node) => (node.data.comments ?? []).map(commentText).filter(Boolean);
  const linear = (node) => {
    for (let n = node; n; n = n.children[0]) if (n.children.length > 1) return false;
    return true;
  };

  // The side line from NODE (at PATH, ply PLY) into BLOCKS at DEPTH.
  function sideLine(node, path, ply, depth, blocks) {
    const block = { depth, items: [] };
    blocks.push(block);
    inline(node, path, ply, depth, block.items, blocks);
  }

  // The moves from NODE on into ITEMS, each move's side lines after it in parentheses where
  // they never branch; at a branch where one does, the lines go on as blocks at DEPTH + 1.
  // Inside parentheses (BLOCKS null) every side line is in parentheses.
  function inline(node, path, ply, depth, items, blocks) {
    let numbered = true; // a Black move is numbered at a line's start and after a comment or a side line
    const push = (n, p, k) => {
      const white = whiteAt(k);
      items.push({ move: moveOf(n, p), number: white ? `${numberOf(k)}.` : numbered ? `${numberOf(k)}…` : '' });
      numbered = false;
      for (const comment of commentsOf(n)) {
        items.push({ comment });
        numbered = true;
      }
    };
    push(node, path, ply);
    for (let n = node, p = path, k = ply; n.children.length; n = n.children[0], p = `${p}.0`, k++) {
      const [next, ...others] = n.children;
      if (blocks && others.length && !others.every(linear)) {
        n.children.forEach((child, i) => sideLine(child, `${p}.${i}`, k + 1, depth + 1, blocks));
        return;
      }
      push(next, `${p}.0`, k + 1);
      others.forEach((child, j) => {
        items.push({ paren: '(' });
        inline(child, `${p}.${j + 1}`, k + 1, depth, items, null);
        items.push({ paren: ')' });
        numbered = true;
      });
    }
  }

  const rows = [];
  const gameComments = tree.comments.map(commentText).filter(Boolean);
  if (gameComments.length) rows.push({ type: 'interrupt', comments: gameComments, blocks: [] });
  let parent = tree.root;
  let path = '';
  let open = null; // the row a Black move may still join
  for (let ply = 0; parent.children.length; ply++) {
    const [node, ...others] = parent.children;
    path = path === '' ? '0' : `${path}.0`;
    const move = moveOf(node, path);
    if (whiteAt(ply)) {
      open = { type: 'row', number: numberOf(ply), white: move, black: null };
      rows.push(open);
    } else if (open) {
      open.black = move;
      open = null;
    } else {
      rows.push({ type: 'row', number: numberOf(ply), white: null, black: move });
    }
    const comments = commentsOf(node);
    if (others.length || comments.length) {
      const blocks = [];
      const base = path.slice(0, -1);
      others.forEach((child, j) => sideLine(child, `${base}${j + 1}`, ply, 1, blocks));
      rows.push({ type: 'interrupt', comments, blocks });
      open = null;
    }
    parent = node;
  }
  return rows;
}

// The move list as text, one row or block a line (a block indented by its depth): for tests
// and for a look at a tree.
export function moveListText(rows) {
  const moveText = (m) => (m.current ? `[${m.san}]` : m.san);
  const out = [];
  for (const row of rows) {
    if (row.type === 'row') {
      out.push(`${row.number}. ${row.white ? moveText(row.white) : '…'}${row.black ? ` ${moveText(row.black)}` : ''}`);
      continue;
    }
    for (const comment of row.comments) out.push(`  {${comment}}`);
    for (const block of row.blocks) {
      const words = block.items.map((item) => {
        if (item.paren) return item.paren;
        if (item.comment) return `{${item.comment}}`;
        return `${item.number}${item.number ? ' ' : ''}${moveText(item.move)}`;
      });
      out.push(`${'  '.repeat(block.depth)}${words.join(' ').replaceAll('( ', '(').replaceAll(' )', ')')}`);
    }
  }
  return out.join('\n');
}
