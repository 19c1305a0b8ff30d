// The sounds of moves: which one a move makes (logic, under Node alone), and a player of short
// synthesized tones through the Web Audio API, so that the site ships no sound files.

// Which sound MOVE (a legal chessops move) makes in POS: 'check' when it gives check, else
// 'capture' when it takes a piece (en passant too; castling onto one's own rook takes nothing),
// else 'move'.
export function soundFor(pos, move) {
  const after = pos.clone();
  after.play(move);
  if (after.isCheck()) return 'check';
  const taken = pos.board.get(move.to);
  if (taken && taken.color !== pos.turn) return 'capture';
  const mover = pos.board.get(move.from);
  if (mover?.role === 'pawn' && move.to === pos.epSquare) return 'capture';
  return 'move';
}

// Each sound's tones: [frequency in Hz, start and length in seconds].
export const TONES = {
  move: [[520, 0, 0.06]],
  capture: [[330, 0, 0.05], [220, 0.05, 0.08]],
  check: [[880, 0, 0.07], [660, 0.08, 0.09]],
};

// The sound setting's place in the browser's storage.
export const SOUND_KEY = 'vexa.sound';

// Plays KIND's tones; the audio context is made at the first sound, after the player's first
// gesture, as browsers ask.
export function createTonePlayer(AudioContextClass = globalThis.AudioContext) {
  let context = null;
  return (kind) => {
    if (!AudioContextClass || !TONES[kind]) return;
    context ??= new AudioContextClass();
    const now = context.currentTime;
    for (const [frequency, start, length] of TONES[kind]) {
      const osc = context.createOscillator();
      const gain = context.createGain();
      osc.type = 'triangle';
      osc.frequency.setValueAtTime(frequency, now + start);
      gain.gain.setValueAtTime(0.2, now + start);
      gain.gain.exponentialRampToValueAtTime(0.001, now + start + length);
      osc.connect(gain).connect(context.destination);
      osc.start(now + start);
      osc.stop(now + start + length);
    }
  };
}
