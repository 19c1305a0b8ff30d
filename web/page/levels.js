// Vexa's playing levels on the page: the ratings offered and the games that measured them. This
// table is the one place to change when the calibration is run again.

// The ratings offered, lowest first. The page offers those the engine's UCI_Elo range holds.
export const LEVELS = [1400, 1550, 1700, 1850, 2000, 2200];

// The games that gave the ratings: the time control (seconds for the game + seconds a move), the
// opponent, and what each side had.
export const CALIBRATION = {
  timeControl: '60+0.6',
  opponent: "Stockfish's UCI_Elo",
  threads: 1,
  hashMiB: 16,
};

// The picker's value for full strength; a level's is its rating.
export const FULL = 'full';

// The strength setting's place in the browser's storage.
export const STRENGTH_KEY = 'vexa.strength';

export const FULL_LABEL = 'Full strength';

// What the picker shows for level ELO: "1700 — calibrated at 60+0.6", short enough for a phone's
// line; the note under it says the rest.
export const levelLabel = (elo, calibration = CALIBRATION) => `${elo} — calibrated at ${calibration.timeControl}`;

// The calibration in a sentence, shown under the picker while a level is picked.
export const calibrationNote = (calibration = CALIBRATION) =>
  `Levels are rated in games at ${calibration.timeControl} against ${calibration.opponent}, both sides on ` +
  `${calibration.threads === 1 ? 'one thread' : `${calibration.threads} threads`} with ${calibration.hashMiB} MiB of Hash.`;

// The UCI_Elo range the engine announces in its reply to `uci`: {min, max}, or null.
export function eloRange(uciReply) {
  const line = uciReply.find((l) => /^option name UCI_Elo type spin\b/.test(l));
  const min = / min (-?\d+)/.exec(line ?? '');
  const max = / max (-?\d+)/.exec(line ?? '');
  return min && max ? { min: Number(min[1]), max: Number(max[1]) } : null;
}

// The levels an engine can play: those of LEVELS within its UCI_Elo range; none when it lacks
// UCI_LimitStrength or UCI_Elo. OPTIONS holds the option names it announced.
export function offeredLevels(uciReply, options, levels = LEVELS) {
  const range = eloRange(uciReply);
  if (!range || !options.has('UCI_LimitStrength')) return [];
  return levels.filter((elo) => elo >= range.min && elo <= range.max);
}

// The strength a picker's (or the storage's) VALUE names among the levels OFFERED: a rating, or
// null for full strength (which anything else gives too).
export function readStrength(value, offered) {
  const elo = Number(value);
  return String(value) !== FULL && offered.includes(elo) ? elo : null;
}

// The commands that put an engine that announced OPTIONS at ELO (null: full strength). An
// engine without the options gets none: it plays at full strength anyway.
export function strengthCommands(elo, options) {
  if (!options.has('UCI_LimitStrength')) return [];
  if (elo === null || !options.has('UCI_Elo')) return ['setoption name UCI_LimitStrength value false'];
  return ['setoption name UCI_LimitStrength value true', `setoption name UCI_Elo value ${elo}`];
}

// Vexa's name and rating in a PGN's headers when it plays COLOR at ELO (null: full strength):
// {White: "Vexa (level 1700)", WhiteElo: "1700"}, or {White: "Vexa"}.
export function vexaHeaders(color, elo) {
  const side = color === 'white' ? 'White' : 'Black';
  if (elo === null) return { [side]: 'Vexa' };
  return { [side]: `Vexa (level ${elo})`, [`${side}Elo`]: String(elo) };
}
