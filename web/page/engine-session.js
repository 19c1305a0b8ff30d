// The page's engine: one engine worker at a time (a restart replaces it), the searches sent to it
// and not yet answered, and the watch that calls it stuck when it stops answering.
import { strengthCommands } from './levels.js';

// How long the engine may stay silent before the page calls it stuck.
export const TIMING = {
  pingEveryMs: 2000,
  pingWaitMs: 3000,
  readyWaitMs: 10000,
  // a move search must be answered within its time and this much more
  moveGraceMs: 5000,
};

export const NOT_ANSWERING = 'The engine has stopped answering. You can restart it; the game is kept.';
const CAN_RESTART = ' You can restart it; the game is kept.';

// What a line the engine prints outside a search tells the page: 'tablebases' for one about the
// tables (how many it found), 'complaint' for a command it refused or an error of its own, or null.
export function engineMessage(line) {
  const said = line.startsWith('info string ') || /^(Invalid fen|Fatal error|Unable|Unknown option)/.test(line) ||
    /^Found \d+ tablebases/.test(line);
  if (!said) return null;
  if (/tablebases/.test(line)) return 'tablebases';
  return line.startsWith('info string') ? null : 'complaint';
}

// ON holds the page's handlers, each optional:
//   bestmove(kind, move)  the engine answered the last search sent ('move' | 'analysis' | 'review')
//   info(line, kind)      an info line of a running analysis or review, the only search out
//   message(kind, line)   a line that engineMessage() names
//   fault(text)           the engine crashed, ended, did not start or stopped answering
// createEngine is the engine module's; NOW reads the clock for the deadlines.
export class EngineSession {
  constructor({ createEngine, on = {}, now = Date.now, timing = TIMING }) {
    this.createEngine = createEngine;
    this.on = on;
    this.now = now;
    this.timing = timing;
    this.engine = null;
    this.state = 'starting'; // starting | ready | fault
    this.searches = []; // sent and not yet answered by bestmove, oldest first: {kind, deadline}
    this.readyDeadline = null;
    this.pingTimer = null;
    this.starts = 0;
    // The level the searches for a move play at (a rating, or null for full strength); every
    // other search is at full strength. strengthSent is what the engine was last told.
    this.level = null;
    this.strengthSent = undefined;
  }

  get busy() {
    return this.searches.length > 0;
  }

  // Whether the engine is searching for a move to play.
  get thinking() {
    return this.searches.some((s) => s.kind === 'move');
  }

  // Every line the page sends the engine goes through here; a faulty engine is gone (the
  // module's send drops lines to an engine that ended).
  send(line) {
    this.engine?.send(line);
  }

  setOption(name, value) {
    this.send(`setoption name ${name} value ${value}`);
  }

  // Copies files ({name, data}) into the engine's file system under DIR.
  async putFiles(dir, files) {
    await this.engine?.putFiles(dir, files);
  }

  // Stops the engine's search, if one of KIND (any kind, by default) is out. Its bestmove still
  // comes, and answers that search only.
  stop(kind) {
    if (kind ? this.searches.some((s) => s.kind === kind) : this.busy) this.send('stop');
  }

  // Sends a search's command LINES; its bestmove must come before DEADLINE (a time of now()),
  // when one is given.
  search(kind, lines, deadline = null) {
    this.sendStrength(kind === 'move' ? this.level : null);
    for (const line of lines) this.send(line);
    this.searches.push({ kind, deadline });
  }

  // Tells the engine to play at ELO (null: full strength) unless that was the last it was told.
  sendStrength(elo) {
    if (!this.engine || elo === this.strengthSent) return;
    for (const line of strengthCommands(elo, this.engine.options)) this.send(line);
    this.strengthSent = elo;
  }

  // A move search of MS milliseconds: the time by which its answer must have come.
  moveDeadline(ms) {
    return this.now() + ms + this.timing.moveGraceMs;
  }

  // Starts an engine of THREADS threads (ending the one there was, if any). CONFIGURE(engine)
  // then sets its options, before the new game and the wait for readyok. Resolves true once the
  // engine is ready, false when it is not (the fault handler was told why).
  async start(threads, configure = () => {}) {
    this.end();
    this.state = 'starting';
    const run = ++this.starts;
    let engine;
    try {
      engine = await this.createEngine({ threads });
    } catch (error) {
      if (run === this.starts) this.fault(`The engine did not start: ${error.message}`);
      return false;
    }
    // A start begun meanwhile (a second press of Restart) has the say.
    if (run !== this.starts) {
      engine.terminate();
      return false;
    }
    this.engine = engine;
    this.strengthSent = undefined;
    engine.onLine((line) => this.onLine(line));
    engine.onFault((text) => this.fault(`${text}${CAN_RESTART}`));
    await configure(engine);
    if (this.engine !== engine) return false; // it failed, or another start replaced it
    this.send('ucinewgame');
    await this.isReady(engine);
    if (this.state === 'fault' || this.engine !== engine) return false;
    this.state = 'ready';
    this.watch();
    return true;
  }

  isReady(engine) {
    const wait = this.timing.readyWaitMs;
    this.readyDeadline = this.now() + wait;
    const answer = engine.waitFor((l) => l === 'readyok', wait + 1000).catch(() => null);
    this.send('isready');
    return answer.then(() => {
      if (this.engine === engine) this.readyDeadline = null;
    });
  }

  onLine(line) {
    if (line.startsWith('bestmove')) {
      const answered = this.searches.shift();
      // Only the last search sent is the page's: the others were stopped for it.
      if (answered && this.searches.length === 0) this.on.bestmove?.(answered.kind, line.split(' ')[1]);
      return;
    }
    const kind = engineMessage(line);
    if (kind) this.on.message?.(kind, line);
    const [only, ...others] = this.searches;
    if (line.startsWith('info ') && only && !others.length && only.kind !== 'move') this.on.info?.(line, only.kind);
  }

  watch() {
    clearInterval(this.pingTimer);
    this.pingTimer = setInterval(async () => {
      if (this.state !== 'ready' || !this.engine) return;
      const now = this.now();
      const late = this.searches.some((s) => s.deadline !== null && now > s.deadline);
      if (late || (this.readyDeadline !== null && now > this.readyDeadline)) {
        this.fault(NOT_ANSWERING);
        return;
      }
      // An answer that comes too late for an engine already replaced says nothing of the new one.
      const pinged = this.engine;
      const alive = await pinged.ping(this.timing.pingWaitMs);
      if (!alive && pinged === this.engine && this.state === 'ready') this.fault(NOT_ANSWERING);
    }, this.timing.pingEveryMs);
  }

  // The engine is gone or stuck: it is ended, and nothing more is sent until a restart.
  fault(text) {
    if (this.state === 'fault') return;
    this.state = 'fault';
    this.end();
    this.on.fault?.(text);
  }

  // Ends the engine and its watch.
  end() {
    clearInterval(this.pingTimer);
    this.pingTimer = null;
    this.engine?.terminate();
    this.engine = null;
    this.searches = [];
    this.readyDeadline = null;
  }
}
