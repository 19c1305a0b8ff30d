// Serves the site: `node web/serve.mjs --root build-web/site --port 8700`. Every answer carries the
// two headers that make the page cross-origin isolated, which WebAssembly threads need.
//
// The files go out through `send`, which answers a file that cannot be opened with an error
// instead of ending the process, and closes the file when the client hangs up. What it leaves
// to us is which file a request names: only one whose real path, links followed, is inside the
// root.
import { STATUS_CODES, createServer } from 'node:http';
import { realpath, stat } from 'node:fs/promises';
import { extname, isAbsolute, join, normalize, relative, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import send from 'send';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
};

const ISOLATION = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
};

// What a file the server cannot look up or open is answered with.
const ERROR_STATUS = { ENOENT: 404, ENOTDIR: 404, ENAMETOOLONG: 404, ELOOP: 404, EACCES: 403, EPERM: 403 };

function option(args, name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
}

const inside = (root, path) => {
  const rel = relative(root, path);
  return rel !== '..' && !rel.startsWith(`..${sep}`) && !isAbsolute(rel);
};

// The real path of the file that a request path names, relative to the root's real path, or
// the status to answer with: 404 when it names no file or leaves the root.
async function fileFor(base, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://host').pathname);
  } catch {
    return { status: 404 };
  }
  if (path.includes('\0')) return { status: 404 };
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(base, path));
  if (!inside(base, file)) return { status: 404 };
  try {
    // The root's real path is taken afresh each time: the site may be laid out again meanwhile.
    const root = await realpath(base);
    const real = await realpath(file);
    if (!inside(root, real) || !(await stat(real)).isFile()) return { status: 404 };
    return { root, file: relative(root, real) };
  } catch (error) {
    return { status: ERROR_STATUS[error.code] ?? 500 };
  }
}

// A short plain answer, with the isolation headers and nothing of what was set before.
function refuse(response, status, headers = {}) {
  if (response.headersSent) {
    response.destroy();
    return;
  }
  for (const name of response.getHeaderNames()) response.removeHeader(name);
  const body = status === 405 ? '' : `${(STATUS_CODES[status] ?? 'error').toLowerCase()}\n`;
  response.writeHead(status, { ...ISOLATION, ...headers, ...(body && { 'Content-Type': 'text/plain; charset=utf-8' }) });
  if (body) response.end(body);
  else response.end();
}

export function startServer({ root, port, host = '127.0.0.1' }) {
  const base = resolve(root);
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      refuse(response, 405, { Allow: 'GET, HEAD' });
      return;
    }
    const found = await fileFor(base, request.url);
    if (found.status) {
      refuse(response, found.status);
      return;
    }
    for (const [name, value] of Object.entries(ISOLATION)) response.setHeader(name, value);
    // send decodes the path it is given; the relative path has no `..` in it.
    const path = `/${found.file.split(sep).map(encodeURIComponent).join('/')}`;
    send(request, path, { root: found.root, dotfiles: 'allow', index: false, cacheControl: false })
      .on('headers', (res) => {
        res.setHeader('Content-Type', TYPES[extname(found.file)] ?? 'application/octet-stream');
        res.setHeader('Cache-Control', 'no-cache');
      })
      // Swapped for a folder since the look-up.
      .on('directory', () => refuse(response, 404))
      .on('error', (error) => refuse(response, ERROR_STATUS[error.code] ?? error.status ?? 500, error.headers))
      .pipe(response);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => done(server));
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const args = process.argv.slice(2);
  const root = option(args, '--root', 'build-web/site');
  const port = Number(option(args, '--port', '8700'));
  const host = option(args, '--host', '127.0.0.1');
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`serve.mjs: bad port ${option(args, '--port', '')}`);
    process.exit(2);
  }
  const server = await startServer({ root, port, host });
  console.log(`Serving ${resolve(root)} at http://${host}:${server.address().port}/`);
}
