// The page's converter: runs quintaro in a fresh module instance for each
// request, away from the page's own thread, so that a long conversion
// never freezes it.
//
//   page -> worker  {wasm: WebAssembly.Module} first: the page compiles it
//                   once for all its workers
//   page -> worker  {id, args: [...], files: {name: Uint8Array}, outputLimit}
//                   outputLimit: bytes of standard output at most (run_program.js)
//   worker -> page  {id, status, stdout, stderr (ArrayBuffers), failure, milliseconds, outputCut,
//                   memoryBytes: what the instance's memory grew to}
//                   or {id, status: -1, failure} when the module cannot load
'use strict';

importScripts('run_program.js', 'quintaro.js');

let haveWasm;
const compiled = new Promise((resolve) => { haveWasm = resolve; });

self.onmessage = async (event) => {
  if (event.data.wasm) {
    haveWasm(event.data.wasm);
    return;
  }
  const {id, args, files, outputLimit} = event.data;
  try {
    const wasm = await compiled;
    const started = performance.now();
    const result = await runProgram(createProgram, wasm, {args, files, outputLimit});
    const milliseconds = performance.now() - started;
    self.postMessage({id, status: result.status, stdout: result.stdout.buffer, stderr: result.stderr.buffer,
      failure: result.failure, milliseconds, outputCut: result.outputCut, memoryBytes: result.memoryBytes},
    [result.stdout.buffer, result.stderr.buffer]);
  } catch (error) {
    self.postMessage({id, status: -1, failure: String(error && error.message ? error.message : error)});
  }
};
