// The web build of quintaro against the native one: the same files with
// the same options give the same standard output, standard error and exit
// status, byte for byte, for both fingerings, text, JSON, MusicXML, the
// track list, damaged files and wrong command lines. Then the memory of
// one instance converting file after file stays flat.
//
// Environment: QUINTARO_WEB_SITE (build-web/site), QUINTARO_NATIVE (the
// host's quintaro), QUINTARO_GENERATE (quintaro_generate), QUINTARO_EXAMPLES.
// Exit status 77 (skipped) when the site has not been built.
'use strict';

const assert = require('node:assert/strict');
const nodeTest = require('node:test').test;
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const site = process.env.QUINTARO_WEB_SITE;
const native = process.env.QUINTARO_NATIVE;
const generate = process.env.QUINTARO_GENERATE;
const examples = process.env.QUINTARO_EXAMPLES;
if (!site || !fs.existsSync(path.join(site, 'quintaro.wasm'))) {
  console.log(`skipped: no web build at ${site} (scripts/build-web makes it)`);
  process.exit(77);
}
for (const [name, value] of Object.entries({QUINTARO_NATIVE: native, QUINTARO_GENERATE: generate, QUINTARO_EXAMPLES: examples}))
  assert.ok(value && fs.existsSync(value), `${name} must name an existing file or folder`);

const {runProgram} = require(path.join(site, 'run_program.js'));

// QUINTARO_WEB_SHARD=k/n runs every n-th test from the k-th (counted from
// 0), so that CTest can run the shards side by side; by default all.
const [shard, shards] = (process.env.QUINTARO_WEB_SHARD || '0/1').split('/').map(Number);
assert.ok(Number.isInteger(shard) && Number.isInteger(shards) && shards > 0 && shard >= 0 && shard < shards,
          `QUINTARO_WEB_SHARD must be k/n with 0 <= k < n, not ${process.env.QUINTARO_WEB_SHARD}`);
let tests_seen = 0;
function test(name, body) {
  if (tests_seen++ % shards === shard)
    nodeTest(name, body);
}
const createProgram = require(path.join(site, 'quintaro.js'));
const compiled = WebAssembly.compile(fs.readFileSync(path.join(site, 'quintaro.wasm')));

// ---- the inputs -------------------------------------------------------------------
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quintaro-web-'));
process.on('exit', () => fs.rmSync(work, {recursive: true, force: true}));

function generated(name, options) {
  const file = path.join(work, name);
  const run = spawnSync(generate, [...options, file]);
  assert.equal(run.status, 0, `quintaro_generate ${options.join(' ')}: ${run.stderr}`);
  return file;
}

// Every input in one folder, so that a run can name several.
const exampleFiles = fs.readdirSync(examples).filter((n) => n.endsWith('.mid')).sort().map((n) => {
  fs.copyFileSync(path.join(examples, n), path.join(work, n));
  return path.join(work, n);
});
const smallFiles = Array.from({length: 16}, (_, i) => generated(`small-${i + 1}.mid`, ['--small', '--seed', String(i + 1)]));
const mediumFiles = [
  generated('medium-a.mid', ['--tracks', '3', '--notes', '3000', '--seed', '5']),
  generated('medium-b.mid', ['--tracks', '2', '--notes', '2500', '--seed', '9', '--division', '480', '--no-running-status']),
];
// Damaged: cut short at a few places, and a header that lies about its length.
const damagedFiles = [];
{
  const whole = fs.readFileSync(exampleFiles.find((f) => f.endsWith('blues.mid')) || exampleFiles[0]);
  for (const cut of [0, 7, 14, 22, 60, Math.floor(whole.length / 2)]) {
    const file = path.join(work, `cut-at-${cut}.mid`);
    fs.writeFileSync(file, whole.subarray(0, cut));
    damagedFiles.push(file);
  }
  const wrongName = Buffer.from(whole);
  wrongName.write('MTrx', 14);
  fs.writeFileSync(path.join(work, 'wrong-chunk.mid'), wrongName);
  damagedFiles.push(path.join(work, 'wrong-chunk.mid'));
  fs.writeFileSync(path.join(work, 'not-midi.mid'), 'This is no MIDI file.\n');
  damagedFiles.push(path.join(work, 'not-midi.mid'));
}

// ---- the runs -----------------------------------------------------------------------------
// Both programs see the files under their bare names, from the current
// folder, so that the headers name them alike.
function runNative(args, folder) {
  const run = spawnSync(native, args, {cwd: folder, maxBuffer: 1 << 30});
  return {status: run.status, stdout: run.stdout, stderr: run.stderr};
}

async function runWeb(args, files) {
  const contents = {};
  for (const file of files)
    contents[path.basename(file)] = fs.readFileSync(file);
  const result = await runProgram(createProgram, await compiled, {args, files: contents});
  assert.equal(result.failure, null, `the instance stopped: ${result.failure}`);
  return result;
}

async function same(options, files) {
  const args = [...options, ...files.map((f) => path.basename(f))];
  const folder = files.length > 0 ? path.dirname(files[0]) : work;
  const want = runNative(args, folder);
  const got = await runWeb(args, files);
  const what = `quintaro ${args.join(' ')}`;
  assert.equal(got.status, want.status, `${what}: exit status`);
  assert.equal(Buffer.from(got.stderr).toString('latin1'), want.stderr.toString('latin1'), `${what}: standard error`);
  if (!Buffer.from(got.stdout).equals(want.stdout)) {
    const a = Buffer.from(got.stdout);
    let at = 0;
    while (at < a.length && at < want.stdout.length && a[at] === want.stdout[at])
      ++at;
    assert.fail(`${what}: standard output differs from byte ${at} on (web ${a.length} bytes, native ${want.stdout.length}):\n` +
      `web:    ${JSON.stringify(a.subarray(at, at + 80).toString('latin1'))}\n` +
      `native: ${JSON.stringify(want.stdout.subarray(at, at + 80).toString('latin1'))}`);
  }
  return want;
}

// ---- the settings ---------------------------------------------------------------------------
const playable = [
  [],
  ['--format=json'],
  ['--format=musicxml'],
  ['--list'],
  ['--marks', '--capo=2', '--tuning=drop-d', '--width=60'],
  ['--tuning=D2 G2 D3 G3 B3 D4', '--octave=written', '--span=3', '--strum=0', '--no-fold', '--marks'],
  ['--tuning=auto', '--capo=auto'],
  ['--suggest'],
  ['--check'],
  ['--drums', '--chord-diagrams', '--crlf'],
];
const classic = [
  ['--fingering=classic'],
  ['--fingering=classic', '--format=json'],
  ['--fingering=classic', '--format=musicxml'],
  ['--fingering=classic', '--chord-line', '--channel-line', '--event-line', '--chord-diagrams', '--tuning=open-g'],
  ['--fingering=classic', '--analysis', '--fit', '--width=10', '--transpose=-3'],
  ['--fingering=classic', '--raw', '--override-errors', '--tracks', '1', '--channels=1-9'],
];

test('the examples, in every setting, are converted as natively', async () => {
  for (const file of exampleFiles)
    for (const options of [...playable, ...classic])
      await same(options, [file]);
});

test('generated files, in every setting, are converted as natively', async () => {
  for (const file of [...smallFiles, ...mediumFiles])
    for (const options of [...playable, ...classic])
      await same(options, [file]);
});

test('the trace of the classic engine is the native one', async () => {
  for (const file of [...exampleFiles, ...smallFiles.slice(0, 4)])
    await same(['--fingering=classic', '--debug'], [file]);
});

test('several files in one run, as natively', async () => {
  await same([], [...exampleFiles, mediumFiles[0]]);
  await same(['--fingering=classic', '--format=json'], [...smallFiles.slice(0, 5)]);
});

test('damaged files get the native message and status', async () => {
  for (const file of damagedFiles) {
    for (const options of [[], ['--list'], ['--format=musicxml'], ['--fingering=classic']]) {
      const want = await same(options, [file]);
      assert.notEqual(want.status, 0, `${path.basename(file)} is damaged`);
    }
  }
});

test('wrong command lines and missing files get the native message and status', async () => {
  for (const options of [['--width=19'], ['--frets=99'], ['--tuning=lute'], ['--no-such-option'],
    ['--fingering=classic', '--capo=2'], ['--format=pdf'], ['--help'], ['--version'], ['missing.mid']])
    await same(options, options[0] === 'missing.mid' ? [] : [exampleFiles[0]]);
});

// Each file of a run fills the note store and empties it again: the
// instance's memory must not grow with the number of files.
test('one instance converting file after file keeps its memory flat', async () => {
  const large = generated('large.mid', ['--tracks', '4', '--notes', '60000', '--seed', '3']);
  for (const options of [['--fingering=classic'], []]) {
    const once = await runWeb([...options, 'large.mid'], [large]);
    const names = Array(8).fill('large.mid');
    const eight = await runWeb([...options, ...names], [large]);
    assert.equal(eight.status, 0);
    const grown = eight.memoryBytes - once.memoryBytes;
    assert.ok(grown <= 16 << 20,
      `${options.join(' ') || 'playable'}: one file took ${once.memoryBytes >> 20} MiB, eight ${eight.memoryBytes >> 20} MiB`);
  }
});

// ---- bounded output -----------------------------------------------------------------------
// A chord of six struck at once and held `ticks` (the longest delta is
// 2^28 - 1): some 60 bytes of MIDI for a score of hundreds of thousands of bars.
function heldChord(name, ticks) {
  const vlq = (n) => {
    const out = [n & 0x7f];
    for (n >>>= 7; n > 0; n >>>= 7)
      out.unshift((n & 0x7f) | 0x80);
    return out;
  };
  const keys = [40, 45, 50, 55, 59, 64];
  const events = [0x00, 0x90, keys[0], 90];
  for (const key of keys.slice(1))
    events.push(0x00, key, 90);
  keys.forEach((key, k) => events.push(...vlq(k === 0 ? ticks : 0), key, 0));
  events.push(0x00, 0xff, 0x2f, 0x00);
  const file = path.join(work, name);
  fs.writeFileSync(file, Buffer.from([
    ...Buffer.from('MThd'), 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
    ...Buffer.from('MTrk'), 0, 0, 0, events.length, ...events]));
  return file;
}

// Show that the page's worker never holds more MusicXML than it asks for:
// with a limit on standard output quintaro stops at the first write past
// it, at once, as on a full disk; and a score past quintaro's own budget is
// refused with the native message.
test('MusicXML stays within the limit the page gives and the budget quintaro keeps', async () => {
  const long = heldChord('long-chord.mid', 1 << 26);  // 174,763 bars: about 500 MB of MusicXML
  const limit = 3 << 20;
  const started = Date.now();
  const cut = await runProgram(createProgram, await compiled,
    {args: ['--format=musicxml', 'long-chord.mid'], files: {'long-chord.mid': fs.readFileSync(long)}, outputLimit: limit});
  const seconds = (Date.now() - started) / 1000;
  assert.equal(cut.failure, null);
  assert.equal(Buffer.from(cut.stderr).toString(), 'quintaro: long-chord.mid: cannot write standard output: File too large\n');
  assert.equal(cut.status, 1);
  assert.equal(cut.outputCut, true);
  assert.ok(cut.stdout.length <= limit, `${cut.stdout.length} bytes held`);
  // Formatting 3 MB takes a tenth of a second; all 500 MB took many.
  assert.ok(seconds < 3, `stopped after ${seconds} s`);

  const held = heldChord('held-chord.mid', (1 << 28) - 1);
  assert.ok(fs.statSync(held).size < 70);
  const refused = await same(['--format=musicxml'], [held]);
  assert.equal(refused.status, 1);
  assert.match(refused.stderr.toString(), /too large to write/);

  const whole = await runWeb(['--format=musicxml', 'blues.mid'], [exampleFiles.find((f) => f.endsWith('blues.mid'))]);
  const bounded = await runProgram(createProgram, await compiled,
    {args: ['--format=musicxml', 'blues.mid'], files: {'blues.mid': fs.readFileSync(path.join(work, 'blues.mid'))},
      outputLimit: whole.stdout.length});
  assert.equal(bounded.status, 0, 'a document of just the limit is whole');
  assert.equal(bounded.outputCut, false);
  assert.deepEqual(bounded.stdout, whole.stdout);
});
