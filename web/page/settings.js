// The page's settings: the engine's options as the fields give them, within their limits, and
// the game's choices (colour, time).
import { clampThreads } from '../vexa-engine.mjs';

export { clampThreads };

// The most lines the page shows at once.
export const MULTIPV_MAX = 5;

// A count a field gives: a whole number from 1 up to MAX; anything else is 1.
const clampCount = (n, max) => Math.min(Math.max(1, Math.floor(n) || 1), max);

// Hash in MiB, up to the most the engine declares (none known: no limit).
export const clampHash = (n, max) => clampCount(n, Number(max) || Infinity);
export const clampMultiPv = (n) => clampCount(n, MULTIPV_MAX);

// The most Hash the engine declares in its reply to `uci`, or null.
export function hashMax(uciReply) {
  const match = /option name Hash .* max (\d+)/.exec(uciReply.join('\n'));
  return match ? Number(match[1]) : null;
}

// A choice of the Time field: "move:MS" is a fixed time for each of the engine's moves,
// "clock:BASE:INC" a clock for both sides in seconds.
export function readTimeControl(value) {
  const [kind, a, b] = value.split(':');
  return kind === 'move' ? { kind, ms: Number(a) } : { kind, base: Number(a) * 1000, inc: Number(b) * 1000 };
}

// The player's colour for a choice of the Colour field; RANDOM gives a number in [0, 1).
export const userColor = (choice, random = Math.random) =>
  choice === 'random' ? (random() < 0.5 ? 'white' : 'black') : choice;

// What the status line says of a running engine: "Vexa 2.0.0 wasm · 2 threads".
export const engineSummary = (name, threads) => `${name} · ${threads} thread${threads > 1 ? 's' : ''}`;

export const threadsNote = (isolated, max) => (isolated
  ? `This device offers up to ${max} threads.`
  : 'Without cross-origin isolation the engine has one thread.');

export const ONE_THREAD = 'This page is not cross-origin isolated, so the engine runs on one thread: ' +
  'WebAssembly threads need a server that sends the isolation headers (web/serve.mjs does), or a ' +
  'browser that lets the page\'s service worker add them.';
