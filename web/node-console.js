// Under Node, vexa.js is a console program like the native one: it reads standard input itself,
// hands the engine one line at a time, and ends its input when standard input ends. In the
// browser the worker (web/engine-worker.js) does this with messages instead.
if (typeof process === 'object' && typeof require === 'function' && !Module['ENVIRONMENT_IS_PTHREAD']) {
  // Node's fetch cannot read a file path; the binary is read from beside this script instead.
  Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));

  // The host's files are the program's files, as they are a native program's: every folder at
  // the host's root is mounted at the same place (NODEFS) and the program starts in the host's
  // current folder, so that a path, SyzygyPath's too, means what it means to whoever typed it.
  // The runtime keeps its own /dev and /proc. A Windows host has drives instead of one root, so
  // there the program keeps its in-memory file system.
  const mountHost = () => {
    if (process.platform === 'win32') return;
    const host = require('fs');
    // NODEFS reads a link's target as if it were relative to the mount's root; with every mount
    // at its own host path, the host's target means the same here as it stands.
    const readlink = NODEFS.node_ops.readlink;
    NODEFS.node_ops.readlink = (node) => {
      try {
        return host.readlinkSync(NODEFS.realPath(node));
      } catch (e) {
        return readlink(node);
      }
    };
    // A mapped file is copied into the engine's memory; NODEFS would copy it to address 0 when
    // the memory cannot be had, so the mapping fails instead, as a system's does.
    NODEFS.stream_ops.mmap = (stream, address, length, position) => {
      if (address !== 0) throw new FS.ErrnoError(ERRNO_CODES.EINVAL);
      if (!FS.isFile(stream.node.mode)) throw new FS.ErrnoError(ERRNO_CODES.ENODEV);
      const copy = mmapAlloc(length);
      if (!copy) throw new FS.ErrnoError(ERRNO_CODES.ENOMEM);
      NODEFS.stream_ops.read(stream, HEAP8, copy, length, position);
      return { ptr: copy, allocated: true };
    };
    for (const name of host.readdirSync('/')) {
      if (name === 'dev' || name === 'proc') continue;
      const path = `/${name}`;
      try {
        const stat = host.lstatSync(path);
        if (stat.isSymbolicLink()) {
          FS.symlink(host.readlinkSync(path), path);
        } else if (stat.isDirectory()) {
          if (!FS.analyzePath(path).exists) FS.mkdir(path);
          FS.mount(NODEFS, { root: path }, path);
        }
      } catch (e) {
        // A folder the host does not let this user read is one the program cannot read either.
      }
    }
    try {
      FS.chdir(process.cwd());
    } catch (e) {
      // A current folder that cannot be read: relative paths then start at the root.
    }
  };

  Module['preRun'] = [mountHost, function () {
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
