// Read by coi-serviceworker.js, which index.html loads next: where the host sends no isolation
// headers, its service worker adds them to every answer, and a reload puts the page under it, so
// that the engine gets its threads. A page that the worker cannot control (a browser set to
// bypass service workers) would reload for ever, so the page reloads once at most until it comes
// back isolated, and otherwise stays on one thread. The mark is kept in localStorage: an
// isolated page has a session storage of its own, where clearing it would not be seen.
(() => {
  const KEY = 'vexa-isolation-reload';
  let store = null;
  try {
    store = window.localStorage;
    if (window.crossOriginIsolated) store.removeItem(KEY);
  } catch {
    store = null; // storage blocked: no reload, since nothing would stop the next one
  }
  window.coi = {
    quiet: true,
    doReload() {
      try {
        if (!store || store.getItem(KEY)) return;
        store.setItem(KEY, '1');
      } catch {
        return;
      }
      window.location.reload();
    },
  };
})();
