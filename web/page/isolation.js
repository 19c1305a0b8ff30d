// Read by coi-serviceworker.js, which index.html loads next: where the host sends no isolation
// headers, its service worker adds them to every answer, and a reload puts the page under it, so
// that the engine gets its threads. A page the worker cannot control (a forced reload, a browser
// set to bypass service workers) would reload for ever: it reloads once at most until it comes
// back isolated, and otherwise stays on one thread.
(() => {
  const KEY = 'vexa-isolation-reload';
  let store = null;
  try {
    store = window.sessionStorage;
    if (window.crossOriginIsolated) store.removeItem(KEY);
  } catch {
    store = null; // storage blocked: no reload, since nothing would stop a second one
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
