// The page's converter: runs quintaro in a fresh module instance for each
// request, away from the page's own thread, so that a long conversion
// never freezes it. The WebAssembly is fetched and compiled once.
//
//   page -> worker  {id, args: [...], files: {name: Uint8Array}}
//   worker -> page  {id, status, stdout, stderr (ArrayBuffers), failure, milliseconds}
//                   or {id, status: -1, failure} when the module cannot load
'use strict';

importScripts('run_program.js', 'quintaro.js');

const compiled = fetch('quintaro.wasm')
  .then((response) => {
    if (!response.ok)
      throw new Error(`quintaro.wasm: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
  })
  .then((bytes) => WebAssembly.compile(bytes));

self.onmessage = async (event) => {
  const {id, args, files} = event.data;
  try {
    const wasm = await compiled;
    const started = performance.now();
    const result = await runProgram(createProgram, wasm, {args, files});
    const milliseconds = performance.now() - started;
    self.postMessage({id, status: result.status, stdout: result.stdout.buffer, stderr: result.stderr.buffer,
      failure: result.failure, milliseconds}, [result.stdout.buffer, result.stderr.buffer]);
  } catch (error) {
    self.postMessage({id, status: -1, failure: String(error && error.message ? error.message : error)});
  }
};
