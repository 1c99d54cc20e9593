// One run of a program of the web build (quintaro.js and its .wasm) in a
// fresh instance: the files are put in its memory file system, main runs
// once with the arguments, and what it wrote is handed back as bytes. The
// classic engine keeps its state for the whole process and ends in exit,
// so an instance is never run twice; the compiled WebAssembly is reused.
//
// Used by the page's worker (importScripts) and by the tests under node
// (require). No DOM, nothing but the module's factory.
//
//   runProgram(createProgram, compiledWasm, {args: [...], files: {name: Uint8Array}, outputLimit})
//     -> Promise<{status, stdout: Uint8Array, stderr: Uint8Array, failure, memoryBytes, outputCut}>
// `status` is main's or exit's; `failure` is null, or the text of what
// stopped the instance itself (memory exhausted, a trap), status then -1;
// `memoryBytes` is the size the instance's memory had grown to at the end.
// `outputLimit` (bytes; none when absent) bounds standard output as a full
// disk would: the write that would pass it fails with EFBIG, quintaro
// stops there with "cannot write standard output: File too large", and
// `outputCut` is true. The page never holds more than it asked for.
'use strict';

// emscripten's number for EFBIG (its errno values are WASI's).
const FILE_TOO_LARGE = 22;

// A growing byte buffer, written a byte or a block at a time; kept in
// pieces so that a long output is never copied more than once.
class ByteSink {
  constructor() {
    this.pieces = [];
    this.piece = new Uint8Array(1 << 16);
    this.used = 0;
    this.total = 0;
  }

  put(byte) {
    if (this.used === this.piece.length) {
      this.pieces.push(this.piece);
      this.piece = new Uint8Array(Math.min(this.piece.length * 2, 1 << 24));
      this.used = 0;
    }
    this.piece[this.used++] = byte;
    this.total++;
  }

  putBytes(bytes) {
    for (let at = 0; at < bytes.length;) {
      if (this.used === this.piece.length) {
        this.pieces.push(this.piece);
        this.piece = new Uint8Array(Math.min(this.piece.length * 2, 1 << 24));
        this.used = 0;
      }
      const count = Math.min(bytes.length - at, this.piece.length - this.used);
      this.piece.set(bytes.subarray(at, at + count), this.used);
      this.used += count;
      this.total += count;
      at += count;
    }
  }

  bytes() {
    const all = new Uint8Array(this.total);
    let at = 0;
    for (const p of this.pieces) {
      all.set(p, at);
      at += p.length;
    }
    all.set(this.piece.subarray(0, this.used), at);
    return all;
  }
}

function runProgram(createProgram, compiledWasm, request) {
  const stdout = new ByteSink();
  const stderr = new ByteSink();
  const limit = request.outputLimit === undefined || request.outputLimit === null ? Infinity : request.outputLimit;
  let outputCut = false;
  let status = null;
  let memory = null;
  const settings = {
    // The page or the test compiles the module once; each run instantiates it.
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiledWasm, imports).then((instance) => {
        memory = Object.values(instance.exports).find((e) => e instanceof WebAssembly.Memory) || null;
        done(instance);
      });
      return {};
    },
    preRun: [(module) => {
      // Standard input is empty; output goes to the sinks, byte by byte,
      // and neither is a terminal.
      module.FS.init(() => null, (byte) => stdout.put(byte), (byte) => stderr.put(byte));
      // A write of many bytes is taken whole rather than a byte a call.
      for (const [fd, sink] of [[1, stdout], [2, stderr]]) {
        const stream = module.FS.getStream(fd);
        stream.stream_ops = Object.assign({}, stream.stream_ops, {
          write(_, buffer, offset, length) {
            if (sink === stdout && stdout.total + length > limit) {
              outputCut = true;
              throw new module.FS.ErrnoError(FILE_TOO_LARGE);
            }
            sink.putBytes(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
            return length;
          },
        });
      }
      for (const [name, data] of Object.entries(request.files || {}))
        module.FS.writeFile(name, data);
    }],
    print() {},
    printErr() {},
    onExit(code) { status = code; },
    // The end of main or exit() ends this instance only, never the page
    // or node.
    quit(code, toThrow) { status = code; throw toThrow; },
  };
  return createProgram(settings).then((module) => {
    let failure = null;
    try {
      const returned = module.callMain(request.args);
      if (status === null)
        status = returned;
    } catch (error) {
      // An ExitStatus is an ordinary end; anything else stopped the
      // instance (an abort, memory that could not grow).
      if (error && error.name === 'ExitStatus') {
        if (status === null)
          status = error.status;
      } else {
        failure = String(error && error.message ? error.message : error);
        status = -1;
      }
    }
    const memoryBytes = memory ? memory.buffer.byteLength : 0;
    return {status, stdout: stdout.bytes(), stderr: stderr.bytes(), failure, memoryBytes, outputCut};
  });
}

if (typeof module !== 'undefined' && module.exports)
  module.exports = {runProgram};
