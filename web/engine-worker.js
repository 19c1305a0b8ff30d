// The Web Worker that runs the engine: vexa.js with its WebAssembly threads where the page is
// cross-origin isolated, vexa-single.js on one thread where it is not. Messages in:
// {type: 'line', line} for a UCI command, {type: 'files', dir, files: [{name, data}]} to put files
// (Syzygy tables) into the engine's in-memory file system, {type: 'ping'}. Messages out:
// {type: 'line', line} for every line the engine prints, {type: 'ready'} once it reads input,
// {type: 'pong'}, {type: 'files', dir, count}, and {type: 'crash', text} when the engine dies.
'use strict';

let started = false;
const waiting = [];

function sendLine(line) {
  const size = Module.lengthBytesUTF8(line);
  const text = Module._malloc(size + 1);
  Module.stringToUTF8(line, text, size + 1);
  Module._vexa_send_line(text, size);
  Module._free(text);
}

function putFiles(dir, files) {
  try {
    Module.FS.mkdir(dir);
  } catch (e) {
    // the folder is there from an earlier pick
  }
  for (const file of files) Module.FS.writeFile(`${dir}/${file.name}`, new Uint8Array(file.data));
  postMessage({ type: 'files', dir, count: files.length });
}

const script = self.crossOriginIsolated === true ? 'vexa.js' : 'vexa-single.js';

var Module = {
  // The engine's threads load this script, not the worker's own.
  mainScriptUrlOrBlob: new URL(script, self.location.href).href,
  print: (line) => postMessage({ type: 'line', line }),
  printErr: (text) => postMessage({ type: 'stderr', text }),
  onRuntimeInitialized() {
    started = true;
    for (const message of waiting.splice(0)) handle(message);
    postMessage({ type: 'ready' });
  },
  onAbort: (what) => postMessage({ type: 'crash', text: String(what) }),
  onExit: (status) => postMessage({ type: 'exit', status }),
};

function handle(message) {
  if (message.type === 'line') sendLine(message.line);
  else if (message.type === 'files') putFiles(message.dir, message.files);
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'ping') postMessage({ type: 'pong', id: message.id });
  else if (started) handle(message);
  else waiting.push(message);
};

self.addEventListener('error', (event) => postMessage({ type: 'crash', text: event.message || 'error' }));

importScripts(script);
