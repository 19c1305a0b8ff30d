// Vexa as a module for web pages. The engine runs in a Web Worker; lines go in with send() and
// come out through the onLine() listeners, exactly as on a native engine's standard input and
// output.
//
//   import { createEngine } from './vexa-engine.mjs';
//   const engine = await createEngine({ threads: 2 });
//   engine.onLine((line) => console.log(line));
//   engine.send('position startpos');
//   engine.send('go movetime 1000');
//   engine.terminate();
//
// WebAssembly threads need a page that is cross-origin isolated (Cross-Origin-Opener-Policy:
// same-origin and Cross-Origin-Embedder-Policy: require-corp). Elsewhere the engine runs on one
// thread.

const HERE = new URL('.', import.meta.url);

// Whether the engine can use several threads here: WebAssembly threads need shared memory.
export function hasThreads() {
  return globalThis.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';
}

// The most search threads worth asking for on this device and page.
export function maxThreads() {
  return hasThreads() ? Math.max(1, navigator.hardwareConcurrency || 1) : 1;
}

// A thread count as the engine takes it: a whole number from 1 up to MAX (by default what this
// device and page offer).
export function clampThreads(n, max = maxThreads()) {
  return Math.min(Math.max(1, Math.floor(n) || 1), max);
}

// Starts an engine; resolves once it has answered `uci` (its reply lines are in engine.uciReply).
// options.threads (default 1) is sent as the Threads option, clamped to maxThreads().
// options.base is the URL of the folder with engine-worker.js, vexa.js and vexa.wasm.
export async function createEngine(options = {}) {
  const base = new URL(options.base ?? HERE, HERE);
  const worker = new Worker(new URL('engine-worker.js', base));
  const listeners = new Set();
  const faultListeners = new Set();
  let pingId = 0;
  const pongs = new Map();
  let dead = null;

  const die = (text) => {
    if (dead !== null) return;
    dead = text;
    for (const fn of faultListeners) fn(text);
  };

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'line') for (const fn of listeners) fn(message.line);
    else if (message.type === 'pong') pongs.get(message.id)?.();
    else if (message.type === 'crash') die(`The engine stopped: ${message.text}`);
    else if (message.type === 'exit') die(`The engine ended with status ${message.status}.`);
    else if (message.type === 'files') filesDone?.(message.count);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    die(`The engine stopped: ${event.message || 'worker error'}`);
  };

  let filesDone = null;
  const engine = {
    uciReply: [],
    options: new Set(),
    // Sends one UCI command line.
    send(line) {
      if (dead === null) worker.postMessage({ type: 'line', line: String(line).replace(/[\r\n]+/g, ' ') });
    },
    // Calls fn(line) for every line the engine prints; returns a function that removes it.
    onLine(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    // Calls fn(text) once when the engine crashes or ends.
    onFault(fn) {
      faultListeners.add(fn);
      return () => faultListeners.delete(fn);
    },
    get fault() {
      return dead;
    },
    // Resolves true when the worker answers within ms milliseconds (false when it is stuck).
    ping(ms = 3000) {
      const id = ++pingId;
      return new Promise((done) => {
        const timer = setTimeout(() => {
          pongs.delete(id);
          done(false);
        }, ms);
        pongs.set(id, () => {
          clearTimeout(timer);
          pongs.delete(id);
          done(true);
        });
        worker.postMessage({ type: 'ping', id });
      });
    },
    // Copies files ({name, data: ArrayBuffer}) into the engine's memory file system under dir.
    putFiles(dir, files) {
      return new Promise((done) => {
        filesDone = done;
        worker.postMessage({ type: 'files', dir, files });
      });
    },
    // Waits for the first line that test(line) accepts; fails when the engine dies first.
    waitFor(test, ms = 30000) {
      return new Promise((done, fail) => {
        const finish = () => {
          clearTimeout(timer);
          offLine();
          offFault();
        };
        const timer = setTimeout(() => {
          finish();
          fail(new Error('the engine did not answer in time'));
        }, ms);
        const offLine = engine.onLine((line) => {
          if (!test(line)) return;
          finish();
          done(line);
        });
        const offFault = engine.onFault((text) => {
          finish();
          fail(new Error(text));
        });
      });
    },
    // Ends the engine and its worker at once.
    terminate() {
      dead = dead ?? 'terminated';
      worker.terminate();
      listeners.clear();
      faultListeners.clear();
    },
  };

  const collect = engine.onLine((line) => {
    engine.uciReply.push(line);
    // A name may hold blanks ("Move Overhead"): it runs up to the word "type".
    const option = /^option name (.+?) type\b/.exec(line);
    if (option) engine.options.add(option[1]);
  });
  const reply = engine.waitFor((line) => line === 'uciok', options.timeout ?? 30000);
  engine.send('uci');
  try {
    await reply;
  } catch (error) {
    engine.terminate();
    throw error;
  } finally {
    collect();
  }
  const threads = clampThreads(options.threads ?? 1);
  if (threads > 1) engine.send(`setoption name Threads value ${threads}`);
  return engine;
}
