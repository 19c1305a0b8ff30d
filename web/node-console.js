// Under Node, vexa.js is a console program like the native one: it reads standard input itself,
// hands the engine one line at a time, and ends its input when standard input ends. In the
// browser the worker (web/engine-worker.js) does this with messages instead.
if (typeof process === 'object' && typeof require === 'function' && !Module['ENVIRONMENT_IS_PTHREAD']) {
  // Node's fetch cannot read a file path; the binary is read from beside this script instead.
  Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
  Module['preRun'] = [function () {
    // The developer programs read no input and do not link the console.
    if (!Module['_vexa_send_line']) return;
    let partial = '';
    const send = (line) => {
      const size = lengthBytesUTF8(line);
      const text = _malloc(size + 1);
      stringToUTF8(line, text, size + 1);
      _vexa_send_line(text, size);
      _free(text);
    };
    process.stdin.on('data', (chunk) => {
      const lines = (partial + chunk.toString('utf8')).split('\n');
      partial = lines.pop();
      for (const line of lines) send(line);
    });
    process.stdin.on('end', () => {
      if (partial !== '') send(partial);
      _vexa_end_input();
    });
  }];
}
