// How often each player of some games drops the position by a blunder's worth, by a fixed-depth
// judge:
//
//   node tools/blunders.mjs [--depth 14] [--threshold 300] [--jobs 8] [--judge /usr/games/stockfish] PGN...
//
// Needs the page's packages (`npm ci --prefix web`): chessops reads the PGN. Every position of
// every game is searched once by the judge (one thread, 16 MiB of Hash, each position from a
// new game) to the depth; a move's drop is the judge's score before it less its score after it,
// both from the mover's view, with scores clamped to ±1500 centipawns so that a won game stays
// won whatever the mate distance. Prints, per player name (the PGN's White and Black), the
// moves counted, the moves that dropped the threshold or more, and their share.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const chessops = join(dirname(fileURLToPath(import.meta.url)), '..', 'web', 'node_modules', 'chessops', 'dist', 'esm');
const { parsePgn, startingPosition } = await import(pathToFileURL(join(chessops, 'pgn.js')));
const { parseSan } = await import(pathToFileURL(join(chessops, 'san.js')));
const { makeFen } = await import(pathToFileURL(join(chessops, 'fen.js')));

const CLAMP = 1500;
const MATE = 100000;

function parseArguments(argv) {
  const options = { depth: 14, threshold: 300, jobs: 8, judge: '/usr/games/stockfish', files: [] };
  for (let i = 0; i < argv.length; i++) {
    const word = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${word} needs a value`);
      return argv[++i];
    };
    if (word === '--depth') options.depth = Number(value());
    else if (word === '--threshold') options.threshold = Number(value());
    else if (word === '--jobs') options.jobs = Number(value());
    else if (word === '--judge') options.judge = value();
    else options.files.push(word);
  }
  if (options.files.length === 0) throw new Error('no PGN given');
  return options;
}

// One judge process, one position at a time.
class Judge {
  constructor(program) {
    this.child = spawn(program, [], { stdio: ['pipe', 'pipe', 'ignore'] });
    this.buffer = '';
    this.waiting = null;
    this.child.stdout.on('data', (chunk) => {
      this.buffer += chunk;
      let nl;
      while ((nl = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, nl).trim();
        this.buffer = this.buffer.slice(nl + 1);
        if (this.waiting) this.waiting(line);
      }
    });
  }
  until(prefix, onLine = () => {}) {
    return new Promise((resolve) => {
      this.waiting = (line) => {
        onLine(line);
        if (line.startsWith(prefix)) {
          this.waiting = null;
          resolve(line);
        }
      };
    });
  }
  send(text) { this.child.stdin.write(text + '\n'); }
  async start() {
    const ok = this.until('uciok');
    this.send('uci');
    await ok;
    this.send('setoption name Hash value 16');
    this.send('setoption name Threads value 1');
  }
  // The score from the side to move's view, in centipawns; mates as ±MATE.
  async score(fen, depth) {
    let score = null;
    const done = this.until('bestmove', (line) => {
      const m = /^info .*\bscore (cp|mate) (-?\d+)/.exec(line);
      if (!m || / (lower|upper)bound/.test(line)) return;
      const n = Number(m[2]);
      score = m[1] === 'cp' ? n : n > 0 ? MATE : -MATE;
    });
    this.send('ucinewgame');
    this.send(`position fen ${fen}`);
    this.send(`go depth ${depth}`);
    await done;
    return score;
  }
  quit() { this.send('quit'); }
}

// Every game's positions (FEN) and who made each move.
function readGames(files) {
  const games = [];
  for (const file of files) {
    for (const game of parsePgn(readFileSync(file, 'utf8'))) {
      const start = startingPosition(game.headers);
      if (start.isErr) continue;
      const pos = start.value;
      const names = { white: game.headers.get('White') ?? '?', black: game.headers.get('Black') ?? '?' };
      const fens = [makeFen(pos.toSetup())];
      const movers = [];
      for (const node of game.moves.mainline()) {
        const move = parseSan(pos, node.san);
        if (!move) break;
        movers.push(names[pos.turn]);
        pos.play(move);
        fens.push(makeFen(pos.toSetup()));
      }
      // The judge cannot search a position without moves: its score is the result.
      const last = pos.isCheckmate() ? -MATE : pos.isEnd() ? 0 : null;
      games.push({ fens, movers, last });
    }
  }
  return games;
}

const options = parseArguments(process.argv.slice(2));
const games = readGames(options.files);
const jobs = [];
for (const game of games) {
  game.scores = new Array(game.fens.length).fill(null);
  for (let i = 0; i < game.fens.length; i++) {
    if (i === game.fens.length - 1 && game.last !== null) game.scores[i] = game.last;
    else jobs.push({ game, i });
  }
}
const judges = [];
for (let j = 0; j < options.jobs; j++) {
  const judge = new Judge(options.judge);
  await judge.start();
  judges.push(judge);
}
let next = 0;
await Promise.all(judges.map(async (judge) => {
  while (next < jobs.length) {
    const job = jobs[next++];
    job.game.scores[job.i] = await judge.score(job.game.fens[job.i], options.depth);
  }
  judge.quit();
}));

const clamp = (s) => Math.max(-CLAMP, Math.min(CLAMP, s));
const players = new Map();
for (const game of games) {
  for (let i = 0; i < game.movers.length; i++) {
    const before = game.scores[i], after = game.scores[i + 1];
    if (before === null || after === null) continue;
    const drop = clamp(before) + clamp(after);
    const p = players.get(game.movers[i]) ?? { moves: 0, blunders: 0 };
    p.moves++;
    if (drop >= options.threshold) p.blunders++;
    players.set(game.movers[i], p);
  }
}
console.log(`judge ${options.judge} depth ${options.depth}, threshold ${options.threshold} cp, ${games.length} games`);
for (const [name, p] of [...players].sort()) {
  console.log(`${name}: ${p.blunders} of ${p.moves} moves (${(100 * p.blunders / p.moves).toFixed(2)}%)`);
}
