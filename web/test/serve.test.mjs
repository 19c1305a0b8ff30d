// The server: isolation headers on every answer, the WebAssembly type, and nothing outside its root.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startServer } from '../serve.mjs';

let server;
let port;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vexa-serve-'));
  mkdirSync(join(dir, 'root', 'sub'), { recursive: true });
  writeFileSync(join(dir, 'root', 'index.html'), '<p>home</p>');
  writeFileSync(join(dir, 'root', 'vexa.wasm'), Buffer.from([0, 97, 115, 109]));
  writeFileSync(join(dir, 'root', 'sub', 'a.mjs'), 'export {}');
  writeFileSync(join(dir, 'secret.txt'), 'outside the root');
  server = await startServer({ root: join(dir, 'root'), port: 0 });
  port = server.address().port;
});

after(() => {
  server.close();
  rmSync(dir, { recursive: true, force: true });
});

// A raw request, so that paths reach the server exactly as written.
function get(path, method = 'GET') {
  return new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port, path, method }, (res) => {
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
  { path: '/missing.js', status: 404 },
  { path: '/../secret.txt', status: 404 },
  { path: '/%2e%2e/secret.txt', status: 404 },
  { path: '/sub/..%2f..%2fsecret.txt', status: 404 },
  { path: '/%E0%A4%A', status: 404 },
];

test('answers carry the isolation headers and the right types, and stay inside the root', async () => {
  for (const c of CASES) {
    const res = await get(c.path);
    assert.equal(res.status, c.status, c.path);
    assert.equal(res.headers['cross-origin-opener-policy'], 'same-origin', c.path);
    assert.equal(res.headers['cross-origin-embedder-policy'], 'require-corp', c.path);
    if (c.type) assert.equal(res.headers['content-type'], c.type, c.path);
    if (c.body) assert.equal(res.body, c.body, c.path);
    assert.doesNotMatch(res.body, /outside the root/, c.path);
  }
});

test('only GET and HEAD are served', async () => {
  assert.equal((await get('/', 'HEAD')).status, 200);
  assert.equal((await get('/', 'HEAD')).body, '');
  assert.equal((await get('/', 'POST')).status, 405);
});
