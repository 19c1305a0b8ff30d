// Headless Chromium for the tests, driven by puppeteer-core: the system's browser, nothing
// downloaded. CHROMIUM names the executable when it is not `chromium` on the PATH.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { startServer } from '../serve.mjs';

export const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const buildDir = resolve(process.env.VEXA_WEB_BUILD ?? join(web, '..', 'build-web'));
export const siteDir = join(buildDir, 'site');
export const screenshotDir = join(buildDir, 'screenshots');

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this name
    }
  }
  return null;
}

// Why the browser tests cannot run here, or null when they can.
export function missing() {
  if (!existsSync(join(siteDir, 'index.html'))) return `no site in ${siteDir}: build build-web first`;
  if (!chromiumPath()) return 'no chromium on the PATH (set CHROMIUM)';
  return null;
}

// Headless, quiet (no network of its own, no updates, no sync) and with a fresh profile; the
// sandbox needs an ordinary user, so root goes without.
export function chromiumArgs(profile) {
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'vexa-chromium-'));
  const args = chromiumArgs(profile);
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), args, headless: true });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The site on a free port of the loopback address.
export async function serveSite() {
  const server = await startServer({ root: siteDir, port: 0 });
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// The same site from a plain static handler in front of SITE_URL: no isolation headers.
export async function servePlainSite(siteUrl) {
  const server = createServer(async (req, res) => {
    const upstream = await fetch(new URL(req.url, siteUrl));
    res.writeHead(upstream.status, { 'Content-Type': upstream.headers.get('content-type') ?? 'text/plain' });
    res.end(Buffer.from(await upstream.arrayBuffer()));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// A browser without service workers, as the page sees it: for openPage's PREPARE.
// What a browser test file starts once: the site served with its isolation headers, a plain
// static server without them, and the browser. `stop` ends them.
export async function startSites() {
  mkdirSync(screenshotDir, { recursive: true });
  const site = await serveSite();
  const plainSite = await servePlainSite(site.url);
  const browser = await launch();
  const stop = async () => {
    await browser.close();
    site.server.close();
    plainSite.server.close();
  };
  return { site, plainSite, browser, stop };
}

export const withoutServiceWorkers = (page) => page.evaluateOnNewDocument(() => {
  delete Navigator.prototype.serviceWorker;
});

// Opens a page and records everything it reports as an error. PREPARE(page) runs before the
// page is loaded; BROWSER may be a browser context.
export async function openPage(browser, url, viewport = { width: 1200, height: 900 }, { prepare } = {}) {
  const page = await browser.newPage();
  await prepare?.(page);
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => errors.push(`page: ${error.message}`));
  page.on('requestfailed', (request) => errors.push(`request: ${request.url()} ${request.failure()?.errorText}`));
  await page.setViewport(viewport);
  await page.goto(url, { waitUntil: 'load' });
  return { page, errors };
}
