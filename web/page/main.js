// The page: a board to play Vexa on or to analyse with it. This file hands the page's events to
// its flow (page.js) and starts it.
import * as page from './page.js';

const $ = (id) => document.getElementById(id);

page.open();

document.querySelectorAll('input[name=mode]').forEach((radio) =>
  radio.addEventListener('change', () => page.setMode(radio.value)));
$('new-game').addEventListener('click', () => page.newGame(true));
$('resign').addEventListener('click', page.resign);
$('color').addEventListener('change', () => page.newGame(true));
$('time').addEventListener('change', () => page.newGame(true));
$('analyse').addEventListener('click', page.toggleAnalysis);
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
$('syzygy').addEventListener('change', (event) => page.pickSyzygy([...event.target.files]));
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && page.promotionPending()) page.choosePromotion('cancel');
});
window.addEventListener('hashchange', page.linkChanged);

// For tests and for the curious: the page's state, read only.
window.vexaPage = page.state;
