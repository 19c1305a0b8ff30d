// The page: a board to play Vexa on or to analyse with it. This file hands the page's events to
// its flow (page.js) and starts it.
import * as page from './page.js';

const $ = (id) => document.getElementById(id);

page.open();

document.querySelectorAll('input[name=mode]').forEach((radio) =>
  radio.addEventListener('change', () => page.setMode(radio.value)));
$('new-game').addEventListener('click', () => page.newGame());
$('new-960').addEventListener('click', page.newChess960Game);
$('resign').addEventListener('click', page.resign);
$('color').addEventListener('change', () => page.newGame());
$('time').addEventListener('change', () => page.newGame());
$('strength').addEventListener('change', page.setStrength);
$('analyse').addEventListener('click', page.toggleAnalysis);
$('review').addEventListener('click', page.toggleReview);
$('review-by').addEventListener('change', page.setReviewBy);
$('review-graph').addEventListener('click', (event) => page.graphClicked(event.clientX));
$('promotion').addEventListener('click', (event) => {
  const role = event.target.closest('button')?.dataset.role;
  if (role) page.choosePromotion(role);
});
$('move-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const error = page.playTyped($('move-input').value);
  $('move-error').textContent = error;
  if (!error) $('move-input').value = '';
});
$('fen-form').addEventListener('submit', (event) => {
  event.preventDefault();
  page.loadFenText($('fen-input').value);
});
$('copy-link').addEventListener('click', () => {
  const url = page.positionLink(`${location.origin}${location.pathname}`);
  $('link').href = url;
  $('link').textContent = url;
  navigator.clipboard?.writeText(url).catch(() => {});
});
$('pgn-export').addEventListener('click', page.exportPgn);
$('pgn-import').addEventListener('click', () => page.importPgn($('pgn').value));
$('restart').addEventListener('click', page.startEngine);
$('threads').addEventListener('change', page.setThreads);
$('hash').addEventListener('change', page.setHash);
$('multipv').addEventListener('change', page.setMultiPv);
$('sound').addEventListener('change', page.setSound);
$('syzygy').addEventListener('change', (event) => page.pickSyzygy([...event.target.files]));
$('takeback').addEventListener('click', page.takeBack);
$('pgn-games').addEventListener('change', (event) => page.pickPgnGame(Number(event.target.value)));
for (const [id, step] of [['nav-start', 'start'], ['nav-back', 'back'], ['nav-forward', 'forward'], ['nav-end', 'end']]) {
  $(id).addEventListener('click', () => page.navigate(step));
}
$('moves').addEventListener('click', (event) => {
  const path = event.target.closest('[data-path]')?.dataset.path;
  if (path !== undefined) page.navigate(path);
});
$('lines').addEventListener('click', (event) => {
  const move = event.target.closest('.pv-move');
  if (move) page.playLine(Number(move.dataset.line), Number(move.dataset.ply));
});
$('flip').addEventListener('click', page.flip);
// The board editor: its palette's pieces are dragged onto the board or picked to click with;
// a press on the board with a piece or the remover picked is the editor's, not the board's.
for (const button of document.querySelectorAll('#palette .tool')) {
  const down = (event) => {
    if (event.type === 'mousedown' && event.button !== 0) return;
    event.preventDefault();
    page.paletteDown(button.dataset.tool, event);
  };
  button.addEventListener('mousedown', down);
  button.addEventListener('touchstart', down, { passive: false });
  button.addEventListener('click', () => page.pickTool(button.dataset.tool)); // from the keyboard
}
for (const type of ['mousedown', 'touchstart']) {
  $('board').addEventListener(type, (event) => {
    if (type === 'mousedown' && event.button !== 0) return;
    const point = event.touches?.[0] ?? event;
    if (page.editorPress(point.clientX, point.clientY)) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, { capture: true, passive: false });
}
$('edit-turn').addEventListener('change', (event) => page.setEditorTurn(event.target.value));
for (const box of document.querySelectorAll('#edit-castling input')) {
  box.addEventListener('change', () => page.setCastling(box.dataset.right, box.checked));
}
$('edit-ep').addEventListener('change', (event) => page.setEnPassant(event.target.value));
$('edit-start').addEventListener('click', () => page.editorReset('start'));
$('edit-clear').addEventListener('click', () => page.editorReset('empty'));
$('edit-analyse').addEventListener('click', () => page.editorDone('analyse'));
$('edit-play').addEventListener('click', () => page.editorDone('play'));
$('promote-line').addEventListener('click', page.promoteLine);
$('delete-line').addEventListener('click', page.deleteLine);

// The board keeps the focus where it was when it is clicked (it takes the pointer's default
// away); a focus left on the mode's buttons would turn the arrow keys into a change of mode.
$('board').addEventListener('pointerdown', () => {
  if (document.activeElement?.matches('input, select, textarea, button')) document.activeElement.blur();
}, true);

// The arrow keys move through the game, as on an analysis board, except where they move a
// caret or a choice: in a text field, a list or the mode's radio buttons.
const NAVIGATION_KEYS = { ArrowLeft: 'back', ArrowRight: 'forward', ArrowUp: 'start', Home: 'start', ArrowDown: 'end', End: 'end' };
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && page.promotionPending()) page.choosePromotion('cancel');
  const step = NAVIGATION_KEYS[event.key];
  if (!step || event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.target.closest?.('input:not([type=checkbox]):not([type=button]):not([type=submit]), textarea, select, [contenteditable]')) return;
  event.preventDefault();
  page.navigate(step);
});
window.addEventListener('hashchange', page.linkChanged);

// For tests and for the curious: the page's state, read only.
window.vexaPage = page.state;
