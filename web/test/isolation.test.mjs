// Cross-origin isolation, which the engine's threads need: from the server's headers, from the
// page's service worker on a static host that sends none, and one thread where neither is had.
// Each case has a browser context of its own, so no service worker stays from another.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { missing, openPage, screenshotDir, startSites, withoutServiceWorkers } from './browser.mjs';
import { versionPattern } from './version.mjs';

const why = missing();
const WIDE = { width: 1280, height: 800 };
// A phone's size, not its emulation: puppeteer would reload the blank page for that, a load
// more than the counts below.
const PHONE = { width: 390, height: 844, deviceScaleFactor: 2 };
let browser;
let site;
let plainSite;

let stopSites;

before(async () => {
  if (why) return;
  ({ site, plainSite, browser, stop: stopSites } = await startSites());
});

after(async () => {
  await stopSites?.();
});

// Stops the analysis running on the page and waits until the engine is idle.
async function stopAnalysis(page) {
  await page.click('#analyse');
  await page.waitForFunction(() => !window.vexaPage.busy(), { timeout: 5000 });
}

// The page's top, with the status line, as it is shown.
async function shoot(page, shot) {
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: join(screenshotDir, shot) });
}

// Opens URL in a fresh context, counting the page's loads: the service worker's reload is one.
// BYPASS sends every request of the page to the network, as the developer tools do when told
// to, so the worker, though there, controls nothing.
async function openCounted(url, { bypass = false, prepare, viewport } = {}) {
  const context = await browser.createBrowserContext();
  let loads = 0;
  const opened = await openPage(context, url, viewport, {
    async prepare(page) {
      page.on('framenavigated', (frame) => {
        if (frame === page.mainFrame()) loads++;
      });
      if (bypass) await page.setBypassServiceWorker(true);
      await prepare?.(page);
    },
  });
  return { ...opened, context, loads: () => loads };
}

async function threadsTo(page, n) {
  await page.click('#settings summary');
  await page.focus('#threads');
  await page.$eval('#threads', (e) => e.select());
  await page.keyboard.type(String(n));
  await page.keyboard.press('Tab');
}

for (const c of [
  { name: 'served with the isolation headers, with no service worker', url: () => site.url, worker: false, loads: 1 },
  { name: 'served without them, after the service worker took the page over', url: () => plainSite.url, worker: true, loads: 2, viewport: WIDE, shot: 'static-host.png' },
  { name: 'served without them, after the service worker took the page over, on a phone', url: () => plainSite.url, worker: true, loads: 2, viewport: PHONE, shot: 'static-host-phone.png' },
]) {
  test(`the page ${c.name}, is isolated and analyses on two threads`, { skip: why || false, timeout: 120000 }, async () => {
    const { page, errors, context, loads } = await openCounted(c.url(), { viewport: c.viewport });
    try {
      await page.waitForFunction(() => crossOriginIsolated && window.vexaPage?.engineState() === 'ready', { timeout: 60000 });
      assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), c.worker);
      assert.equal(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), c.worker ? 1 : 0);
      assert.equal(await page.$eval('#notice', (e) => e.hidden), true);
      assert.equal(await page.$eval('#threads', (e) => e.disabled), false);
      const max = Number(await page.$eval('#threads', (e) => e.max));
      assert.ok(max > 1, `Threads up to ${max}`);
      await threadsTo(page, 2);
      assert.match(await page.$eval('#status', (e) => e.textContent), new RegExp(`^Vexa ${versionPattern} wasm · 2 threads$`));
      if (c.shot) await shoot(page, c.shot);
      await page.click('input[name=mode][value=analyse]');
      await page.click('#analyse');
      await page.waitForFunction(() => Number(document.getElementById('depth').textContent) >= 8 &&
        document.querySelectorAll('#lines li').length > 0, { timeout: 30000 });
      // The threaded build runs, each engine thread a worker of its own.
      const threads = context.targets().filter((t) => t.url().endsWith('/vexa.worker.js')).length;
      assert.ok(threads >= 2, `${threads} engine thread workers`);
      await stopAnalysis(page);
      assert.equal(loads(), c.loads);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

for (const c of [
  { name: 'in a browser without service workers', prepare: withoutServiceWorkers, loads: 1, viewport: WIDE, shot: 'one-thread.png' },
  { name: 'in a browser without service workers, on a phone', prepare: withoutServiceWorkers, loads: 1, viewport: PHONE, shot: 'one-thread-phone.png' },
  // The worker is there but controls nothing: one reload, and no more.
  { name: 'in a browser that bypasses the service worker', bypass: true, loads: 2 },
]) {
  test(`without cross-origin isolation, ${c.name}, the page plays and analyses on one thread and says so`, { skip: why || false, timeout: 120000 }, async () => {
    const { page, errors, context, loads } = await openCounted(plainSite.url, c);
    try {
      await page.waitForFunction(() => window.vexaPage?.engineState() === 'ready', { timeout: 60000 });
      assert.equal(await page.evaluate(() => crossOriginIsolated), false);
      assert.match(await page.$eval('#notice-text', (e) => e.textContent), /^This page is not cross-origin isolated, so the engine runs on one thread/);
      assert.equal(await page.$eval('#restart', (e) => e.hidden), true);
      assert.equal(await page.$eval('#threads', (e) => e.disabled), true);
      assert.match(await page.$eval('#status', (e) => e.textContent), new RegExp(`^Vexa ${versionPattern} wasm · 1 thread$`));
      if (c.shot) await shoot(page, c.shot);
      // It plays: a typed move gets its answer.
      await page.type('#move-input', 'e4');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.vexaPage.moves().length === 2, { timeout: 15000 });
      // And an endless analysis deepens and stops when asked.
      await page.click('input[name=mode][value=analyse]');
      await page.click('#analyse');
      await page.waitForFunction(() => Number(document.getElementById('depth').textContent) >= 9, { timeout: 30000 });
      await stopAnalysis(page);
      assert.equal(loads(), c.loads);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}
