// The clocks of a clock game: each side's time left, in milliseconds, and the side whose clock
// runs. NOW reads the time (performance.now() on the page; a test hands in its own).

export class Clock {
  constructor(baseMs, incMs, now = () => performance.now()) {
    this.white = baseMs;
    this.black = baseMs;
    this.inc = incMs;
    this.side = null; // the side whose time runs, or null
    this.since = 0; // when its time was last taken off
    this.started = false; // a clock runs only once the game's first move is made
    this.now = now;
  }

  // Runs SIDE's clock from now on, once the game has started; returns whether it runs.
  start(side) {
    if (!this.started) return false;
    this.side = side;
    this.since = this.now();
    return true;
  }

  // Takes the time since the last tick off the running clock. Returns the side whose time is
  // out (its clock then shows 0), or null.
  tick() {
    if (this.side === null) return null;
    const now = this.now();
    this[this.side] -= now - this.since;
    this.since = now;
    if (this[this.side] > 0) return null;
    this[this.side] = 0;
    return this.side;
  }

  // SIDE has made a move: its time is taken off and, unless it ran out first, the increment
  // added. Returns the side whose time is out, or null. The game has started from then on.
  moved(side) {
    const flag = this.tick();
    if (flag !== null) return flag;
    this[side] += this.inc;
    this.started = true;
    return null;
  }

  // Stops the running clock where it stands (a tick first counts the time since the last).
  halt() {
    this.side = null;
  }
}

// The engine's search command in a clock game: both sides' time left and increments, in ms.
export const goLine = (clock) =>
  `go wtime ${Math.max(1, Math.round(clock.white))} btime ${Math.max(1, Math.round(clock.black))} winc ${clock.inc} binc ${clock.inc}`;

// Time left as a clock shows it: "3:00", "0:42", and tenths under ten seconds ("0:09.4").
export function clockText(ms) {
  const t = Math.max(0, ms);
  const m = Math.floor(t / 60000);
  const s = Math.floor((t % 60000) / 1000);
  const tenths = Math.floor((t % 1000) / 100);
  return `${m}:${String(s).padStart(2, '0')}${t < 10000 ? `.${tenths}` : ''}`;
}
