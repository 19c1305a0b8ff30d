// The server: isolation headers on every answer, the WebAssembly type, nothing outside its root
// (by path or by link), and a server that stays up through files it cannot open and downloads
// that the client gives up.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  chmodSync, closeSync, mkdirSync, mkdtempSync, openSync, readdirSync, rmSync, symlinkSync, writeFileSync,
} from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { startServer } from '../serve.mjs';

const SERVE = join(dirname(fileURLToPath(import.meta.url)), '..', 'serve.mjs');
const BIG = 50 * 1024 * 1024;

let server;
let port;
let dir;
let root;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vexa-serve-'));
  // Readable by everyone, for the server run as an unprivileged user.
  chmodSync(dir, 0o755);
  root = join(dir, 'root');
  mkdirSync(join(root, 'sub'), { recursive: true });
  mkdirSync(join(dir, 'outside'));
  writeFileSync(join(root, 'index.html'), '<p>home</p>');
  writeFileSync(join(root, 'vexa.wasm'), Buffer.from([0, 97, 115, 109]));
  writeFileSync(join(root, 'sub', 'a.mjs'), 'export {}');
  writeFileSync(join(dir, 'secret.txt'), 'outside the root');
  writeFileSync(join(dir, 'outside', 'note.txt'), 'outside the root too');
  // A large file that costs no disk: a download of it is still going when the client leaves.
  closeSync(openSync(join(root, 'big.bin'), 'w'));
  execFileSync('truncate', ['-s', String(BIG), join(root, 'big.bin')]);
  // Links out of the root, to a file and to folders, and links that stay inside it.
  symlinkSync('../secret.txt', join(root, 'out-file'));
  symlinkSync('../outside', join(root, 'out-dir'));
  symlinkSync(join(dir, 'outside'), join(root, 'out-abs'));
  symlinkSync('/etc', join(root, 'out-etc'));
  symlinkSync('index.html', join(root, 'alias.html'));
  symlinkSync('sub', join(root, 'sub-link'));
  symlinkSync('../index.html', join(root, 'sub', 'up.html'));
  symlinkSync('../root/index.html', join(root, 'back-in.html'));
  symlinkSync(join(root, 'sub', 'a.mjs'), join(root, 'abs-in.mjs'));
  symlinkSync('missing.html', join(root, 'dangling.html'));
  server = await startServer({ root, port: 0 });
  port = server.address().port;
});

after(() => {
  server.close();
  rmSync(dir, { recursive: true, force: true });
});

// A raw request, so that paths reach the server exactly as written.
function get(path, method = 'GET', at = port) {
  return new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port: at, path, method, agent: false }, (res) => {
      let body = '';
      res.on('data', (chunk) => (body += chunk));
      res.on('end', () => done({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', fail);
    req.end();
  });
}

const CASES = [
  { path: '/', status: 200, type: 'text/html; charset=utf-8', body: '<p>home</p>' },
  { path: '/vexa.wasm', status: 200, type: 'application/wasm' },
  { path: '/sub/a.mjs', status: 200, type: 'text/javascript; charset=utf-8' },
  { path: '/sub/', status: 404 },
  { path: '/sub', status: 404 },
  { path: '/missing.js', status: 404 },
  { path: '/../secret.txt', status: 404 },
  { path: '/%2e%2e/secret.txt', status: 404 },
  { path: '/sub/..%2f..%2fsecret.txt', status: 404 },
  { path: '/%E0%A4%A', status: 404 },
  // Links are followed only to what lies inside the root.
  { path: '/out-file', status: 404 },
  { path: '/out-dir/note.txt', status: 404 },
  { path: '/out-abs/note.txt', status: 404 },
  { path: '/out-etc/passwd', status: 404 },
  { path: '/out-etc/', status: 404 },
  { path: '/dangling.html', status: 404 },
  { path: '/alias.html', status: 200, type: 'text/html; charset=utf-8', body: '<p>home</p>' },
  { path: '/sub/up.html', status: 200, body: '<p>home</p>' },
  { path: '/back-in.html', status: 200, body: '<p>home</p>' },
  { path: '/sub-link/a.mjs', status: 200, type: 'text/javascript; charset=utf-8', body: 'export {}' },
  { path: '/abs-in.mjs', status: 200, body: 'export {}' },
];

test('answers carry the isolation headers and the right types, and stay inside the root', async () => {
  for (const c of CASES) {
    const res = await get(c.path);
    assert.equal(res.status, c.status, c.path);
    assert.equal(res.headers['cross-origin-opener-policy'], 'same-origin', c.path);
    assert.equal(res.headers['cross-origin-embedder-policy'], 'require-corp', c.path);
    assert.equal(res.headers['cross-origin-resource-policy'], 'same-origin', c.path);
    if (c.type) assert.equal(res.headers['content-type'], c.type, c.path);
    if (c.body) assert.equal(res.body, c.body, c.path);
    if (c.status === 404) assert.equal(res.body, 'not found\n', c.path);
    assert.doesNotMatch(res.body, /outside the root|root:/, c.path);
  }
});

test('only GET and HEAD are served', async () => {
  const head = await get('/', 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.body, '');
  assert.equal(head.headers['cross-origin-embedder-policy'], 'require-corp');
  const post = await get('/', 'POST');
  assert.equal(post.status, 405);
  assert.equal(post.headers.allow, 'GET, HEAD');
  assert.equal(post.headers['cross-origin-opener-policy'], 'same-origin');
});

// `node web/serve.mjs --root ROOT --port 0` as its own process (before it, `prefix`, e.g. a
// change of user, and `nodeArgs`), once it says where it listens.
async function serveProcess(t, { prefix = [], nodeArgs = [] } = {}) {
  const child = spawn(prefix[0] ?? process.execPath, [...prefix.slice(1), ...(prefix.length ? [process.execPath] : []),
    ...nodeArgs, SERVE, '--root', root, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk) => (err += chunk));
  const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
  t.after(() => {
    if (child.exitCode === null && child.signalCode === null) child.kill();
    return exited;
  });
  const listening = new Promise((done) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const at = /at http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (at) done(Number(at[1]));
    });
  });
  const first = await Promise.race([listening, exited]);
  if (typeof first !== 'number') throw new Error(`the server ended at once: ${JSON.stringify(first)} ${err}`);
  return {
    port: first,
    pid: child.pid,
    stderr: () => err,
    // Still up, and still serving.
    async alive() {
      assert.equal(child.exitCode, null, `the server ended: ${err}`);
      assert.equal(child.signalCode, null, `the server ended: ${err}`);
      assert.equal((await get('/', 'GET', first)).body, '<p>home</p>');
    },
  };
}

const isRoot = process.getuid?.() === 0;

// As root every file can be read, so the server runs as nobody then.
function asNobody() {
  const prefix = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups'];
  try {
    execFileSync(prefix[0], [...prefix.slice(1), 'test', '-r', SERVE, '-a', '-r', join(root, 'index.html')], { stdio: 'ignore' });
    return { prefix };
  } catch {
    return null;
  }
}

test('a file the server may not read is refused and the server goes on', async (t) => {
  let options = {};
  if (isRoot) {
    options = asNobody();
    if (!options) return t.skip(`nobody cannot run ${SERVE} or read ${root} here (setpriv, or the path's permissions)`);
  }
  const locked = join(root, 'locked.txt');
  writeFileSync(locked, 'nobody reads this');
  chmodSync(locked, isRoot ? 0o600 : 0o000);
  t.after(() => rmSync(locked));
  const served = await serveProcess(t, options);
  const res = await get('/locked.txt', 'GET', served.port);
  assert.equal(res.status, 403);
  assert.equal(res.body, 'forbidden\n');
  assert.equal(res.headers['cross-origin-opener-policy'], 'same-origin');
  assert.equal(res.headers['cross-origin-embedder-policy'], 'require-corp');
  await served.alive();
  assert.equal(served.stderr(), '');
});

// Removes a file named vanishing-* just before the server opens it, whichever way it opens it:
// the file was there when the server looked it up and is gone when it opens it.
const VANISH = `
import fs from 'node:fs';
import { basename } from 'node:path';
const vanish = (path) => {
  if (basename(String(path)).startsWith('vanishing-')) fs.rmSync(path, { force: true });
};
for (const [owner, name] of [[fs, 'open'], [fs, 'openSync'], [fs.promises, 'open']]) {
  const original = owner[name];
  owner[name] = function (path, ...rest) {
    vanish(path);
    return original.call(this, path, ...rest);
  };
}
`;

test('a file removed between the look-up and the open is not found and the server goes on', async (t) => {
  const hook = join(dir, 'vanish.mjs');
  writeFileSync(hook, VANISH);
  const served = await serveProcess(t, { nodeArgs: ['--import', hook] });
  for (const name of ['vanishing-1.js', 'vanishing-2.wasm']) {
    writeFileSync(join(root, name), 'soon gone');
    const res = await get(`/${name}`, 'GET', served.port);
    assert.equal(res.status, 404, name);
    assert.equal(res.body, 'not found\n', name);
    assert.equal(res.headers['cross-origin-embedder-policy'], 'require-corp', name);
    assert.equal(res.headers['content-type'], 'text/plain; charset=utf-8', name);
  }
  await served.alive();
  assert.equal(served.stderr(), '');
});

// Reads the first bytes of a download and hangs up.
function abortedDownload(at) {
  return new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port: at, path: '/big.bin', agent: false }, (res) => {
      assert.equal(res.statusCode, 200);
      res.once('data', () => {
        req.destroy();
        done();
      });
    });
    req.on('error', fail);
    req.end();
  });
}

const openFiles = (pid) => readdirSync(`/proc/${pid}/fd`).length;

test('downloads that the client gives up leave no file open in the server', async (t) => {
  const served = await serveProcess(t);
  await served.alive();
  const before = openFiles(served.pid);
  const clients = 60;
  for (let i = 0; i < clients; i++) await abortedDownload(served.port);
  // The server hears of each hang-up a moment later: wait until it has let go of everything,
  // or long enough that it plainly has not.
  let now = openFiles(served.pid);
  for (let waited = 0; now > before && waited < 10000; waited += 50) {
    await sleep(50);
    now = openFiles(served.pid);
  }
  assert.ok(now <= before, `open descriptors went from ${before} to ${now} after ${clients} aborted downloads`);
  await served.alive();
  // And a download that the client keeps arrives whole.
  const length = await new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port: served.port, path: '/big.bin', agent: false }, (res) => {
      let bytes = 0;
      res.on('data', (chunk) => (bytes += chunk.length));
      res.on('end', () => done(bytes));
    });
    req.on('error', fail);
    req.end();
  });
  assert.equal(length, BIG);
});
