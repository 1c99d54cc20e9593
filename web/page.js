// The page of QUINTARO's web edition: a MIDI file chosen or dropped is
// converted by quintaro itself (worker.js runs the WebAssembly build), with
// the settings of the form turned into quintaro's own options. The text is
// shown as the program prints it; the notation is alphaTab's drawing of
// the MusicXML that quintaro writes for the same settings. MusicXML is asked
// for only when the notation is shown (at most what the page can draw) or
// downloaded: a few bytes of MIDI can hold a score of gigabytes.
'use strict';

// Past this much text the page shows the beginning only (laying out some
// 9 MB of text takes a browser over a second, 150 MB do not fit); the
// download always has the whole.
const SHOWN_TEXT_LIMIT = 2 << 20;
// Past this much MusicXML the notation is not drawn (alphaTab lays out
// everything at once): quintaro is stopped there, and the download has it.
const NOTATION_LIMIT = 3 << 20;
const DEFAULT_WIDTH = {playable: 80, classic: 26};

const $ = (id) => document.getElementById(id);

// ---- the converter ----------------------------------------------------------
// The WebAssembly is fetched and compiled once, for every worker.
const compiledWasm = fetch('quintaro.wasm')
  .then((response) => {
    if (!response.ok)
      throw new Error(`quintaro.wasm: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
  })
  .then((bytes) => WebAssembly.compile(bytes));

// One worker; a new request while one runs ends that worker and starts a
// fresh one, so that the page always follows its latest settings.
class Converter {
  constructor() {
    this.worker = null;
    this.pending = null;
    this.nextId = 1;
  }

  // `outputLimit`: bytes of standard output at most (run_program.js).
  async run(args, files, outputLimit) {
    this.cancel();
    let wasm;
    try {
      wasm = await compiledWasm;
    } catch (error) {
      return {status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0),
        failure: `the converter could not load: ${error.message}`};
    }
    this.cancel();  // a later request came while this one waited
    if (this.worker === null) {
      this.worker = new Worker('worker.js');
      this.worker.postMessage({wasm});
    }
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending = {id, reject};
      this.worker.onmessage = (event) => {
        if (event.data.id !== id)
          return;
        this.pending = null;
        const data = event.data;
        resolve({
          status: data.status,
          stdout: new Uint8Array(data.stdout || new ArrayBuffer(0)),
          stderr: new Uint8Array(data.stderr || new ArrayBuffer(0)),
          failure: data.failure,
          milliseconds: data.milliseconds,
          outputCut: Boolean(data.outputCut),
        });
      };
      this.worker.onerror = (event) => {
        this.pending = null;
        resolve({status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0),
          failure: event.message || 'the converter could not start'});
      };
      this.worker.postMessage({id, args, files, outputLimit});
    });
  }

  cancel() {
    if (this.pending === null)
      return;
    this.worker.terminate();
    this.worker = null;
    const {reject} = this.pending;
    this.pending = null;
    reject(new Cancelled());
  }
}

class Cancelled extends Error {}

const viewer = new Converter();
const downloader = new Converter();

// ---- state ----------------------------------------------------------------------
let chosen = null;        // {name, argument, bytes}
let tracks = [];          // [{number, drums, box}]
let generation = 0;       // of the settings the view shows
let shown = null;         // {args, files, text: result, musicxml: result|null, notationAsked}
let notationApi = null;
let notationDrawn = null; // the MusicXML bytes alphaTab last drew

// ---- the settings as quintaro's options -----------------------------------------
function fingering() {
  return $('fingering').value;
}

function settingsOptions() {
  const options = [];
  const method = fingering();
  if (method === 'classic')
    options.push('--fingering=classic');
  const tuning = $('tuning').value;
  if (tuning === 'notes')
    options.push(`--tuning=${$('tuning-notes').value}`);
  else if (tuning !== 'standard')
    options.push(`--tuning=${tuning}`);
  const capo = $('capo').value;
  if (method === 'playable' && capo !== '0')
    options.push(`--capo=${capo}`);
  const width = $('width').value.trim();
  if (width !== String(DEFAULT_WIDTH[method]))
    options.push(`--width=${width}`);
  for (const box of document.querySelectorAll('.lines input')) {
    if (box.checked && !box.closest('label').hidden)
      options.push(box.value);
  }
  // Tracks: none named while the choice is quintaro's own (every track
  // but the drums).
  const chosenTracks = tracks.filter((t) => t.box.checked);
  const byDefault = tracks.filter((t) => !t.drums);
  const same = chosenTracks.length === byDefault.length && chosenTracks.every((t) => !t.drums);
  if (!same)
    options.push(`--tracks=${chosenTracks.map((t) => t.number).join(',')}`);
  if (chosenTracks.some((t) => t.drums))
    options.push('--drums');
  return options;
}

function commandText(args) {
  const quote = (word) => (/^[\w.,=+\-/:@]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`);
  return ['quintaro', ...args].map(quote).join(' ');
}

// The file's name as quintaro's argument: a name that would read as an
// option or as standard input is taken from the current folder.
function fileArgument(name) {
  return name === '-' || name.startsWith('-') ? `./${name}` : name;
}

// ---- showing results ---------------------------------------------------------------
const decoder = new TextDecoder('utf-8');

function errorText(result) {
  if (result.failure)
    return `The converter stopped: ${result.failure}`;
  return decoder.decode(result.stderr).trimEnd();
}

function showMessage(text) {
  const box = $('message');
  box.textContent = text;
  box.hidden = text === '';
}

function showText(result) {
  const bytes = result.stdout;
  let end = bytes.length;
  if (end > SHOWN_TEXT_LIMIT) {
    end = bytes.lastIndexOf(10, SHOWN_TEXT_LIMIT - 1) + 1;
    if (end <= 0)
      end = SHOWN_TEXT_LIMIT;
  }
  $('text').textContent = decoder.decode(bytes.subarray(0, end));
  const partial = $('partial');
  partial.textContent = '';
  partial.hidden = end === bytes.length || document.body.dataset.view === 'notation';
  if (end !== bytes.length) {
    const mb = (n) => (n / 1048576).toFixed(1);
    partial.textContent = `The text is ${mb(bytes.length)} MB long: the page shows its first ${mb(end)} MB. ` +
      'Download the text for the whole.';
  }
}

function setView(name) {
  const notation = name === 'notation';
  $('show-text').setAttribute('aria-selected', String(!notation));
  $('show-notation').setAttribute('aria-selected', String(notation));
  $('text').hidden = notation;
  $('partial').hidden = notation || $('partial').textContent === '';
  $('notation-view').hidden = !notation;
  $('standard-staff-label').hidden = !notation;
  document.body.dataset.view = name;
  if (notation)
    drawNotation();
}

function notationNote(text) {
  const note = $('notation-note');
  note.textContent = text;
  note.hidden = text === '';
}

// The notation's MusicXML, asked for once for the result on view, at most
// what the page draws.
async function makeNotation() {
  const current = shown;
  if (current === null || current.musicxml !== null || current.notationAsked)
    return;
  current.notationAsked = true;
  try {
    const result = await viewer.run(['--format=musicxml', ...current.args], current.files, NOTATION_LIMIT);
    if (shown !== current)
      return;
    current.musicxml = result;
    if (document.body.dataset.view === 'notation')
      drawNotation();
  } catch (error) {
    if (!(error instanceof Cancelled))
      throw error;
    current.notationAsked = false;  // a new conversion took the converter
  }
}

function tooLargeForNotation(result) {
  return result.outputCut || /too large to write/.test(decoder.decode(result.stderr));
}

function drawNotation() {
  if (shown === null || shown.musicxml === null) {
    notationNote('The notation is being made\u2026');
    makeNotation();
    return;
  }
  const result = shown.musicxml;
  if (tooLargeForNotation(result)) {
    const why = result.outputCut
      ? `its MusicXML passes ${NOTATION_LIMIT / 1048576} MB, more than the page can draw`
      : errorText(result).replace(/^quintaro: [^:]*: /, '');
    notationNote(`This file is too large for notation here (${why}). ` +
      'The MusicXML download has the whole score where quintaro can write it, for a notation program.');
    $('notation').hidden = true;
    return;
  }
  if (result.status !== 0 || result.stdout.length === 0) {
    notationNote(`No notation: ${errorText(result) || 'quintaro wrote no MusicXML for these settings.'}`);
    $('notation').hidden = true;
    return;
  }
  if (typeof alphaTab === 'undefined') {
    notationNote('The notation needs alphaTab, which did not load.');
    return;
  }
  notationNote('');
  // alphaTab keeps its own elements inside #notation: it is hidden while
  // there is nothing to draw, never emptied.
  $('notation').hidden = false;
  if (notationDrawn === result.stdout)
    return;
  notationDrawn = result.stdout;
  // data-rendered counts the drawings finished, data-drawing is set
  // while one is under way (the tests wait on both).
  const element = $('notation');
  element.dataset.drawing = '1';
  if (notationApi === null) {
    notationApi = new alphaTab.AlphaTabApi(element, {
      core: {
        engine: 'svg',
        useWorkers: false,
        enableLazyLoading: false,  // printing needs every system drawn
        fontDirectory: 'alphatab/font/',
      },
      display: {layoutMode: 'page'},
      player: {enablePlayer: false},
    });
    // Loaded, not yet drawn: the staves are chosen here.
    notationApi.scoreLoaded.on((score) => showStaves(score));
    notationApi.postRenderFinished.on(() => {
      element.dataset.drawing = '';
      element.dataset.rendered = String(Number(element.dataset.rendered || 0) + 1);
    });
    notationApi.error.on((error) => {
      notationNote(`The notation could not be drawn: ${error && error.message ? error.message : error}`);
    });
  }
  const text = decoder.decode(result.stdout);
  const parts = (text.match(/<score-part\s/g) || []).length;
  notationApi.load(result.stdout, [...Array(Math.max(parts, 1)).keys()]);
}

// Every staff as a tab staff, with the standard staff above it on request.
function showStaves(score) {
  for (const track of score.tracks) {
    for (const staff of track.staves) {
      staff.showTablature = true;
      staff.showStandardNotation = $('standard-staff').checked;
    }
  }
}

// ---- converting ----------------------------------------------------------------------
async function convert() {
  if (chosen === null)
    return;
  const mine = ++generation;
  const options = settingsOptions();
  const args = [...options, chosen.argument];
  $('command').textContent = commandText(args);
  $('status').textContent = 'converting\u2026';
  $('result').hidden = false;
  const files = {[chosen.argument]: chosen.bytes};
  if (tracks.length > 0 && !tracks.some((t) => t.box.checked)) {
    shown = null;
    $('text').textContent = '';
    $('status').textContent = '';
    showMessage('Choose at least one track.');
    return;
  }
  try {
    const text = await viewer.run(args, files);
    if (mine !== generation)
      return;
    shown = {args, files, text, musicxml: null, notationAsked: false};
    showMessage(text.status === 0 ? '' : errorText(text));
    showText(text);
    $('status').textContent = text.status === 0 || text.status === 3
      ? `(${Math.round(text.milliseconds)} ms)` : '';
    if (document.body.dataset.view === 'notation')
      drawNotation();
  } catch (error) {
    if (!(error instanceof Cancelled))
      throw error;
  }
}

let convertTimer = null;
function convertSoon() {
  clearTimeout(convertTimer);
  convertTimer = setTimeout(convert, 150);
}

// ---- the file and its tracks -------------------------------------------------------------
async function choose(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  chosen = {name: file.name, argument: fileArgument(file.name || 'file.mid'), bytes};
  $('file-name').textContent = `${file.name} (${bytes.length.toLocaleString('en')} bytes)`;
  tracks = [];
  $('track-list').replaceChildren();
  shown = null;
  $('notation').hidden = true;
  let listing;
  try {
    listing = await downloader.run(['--list', chosen.argument], {[chosen.argument]: bytes});
  } catch (error) {
    if (error instanceof Cancelled)
      return;  // another file was chosen meanwhile
    throw error;
  }
  listTracks(listing);
  $('settings').hidden = false;
  convert();
}

// A line of `quintaro --list`: "  2  Lead  Electric Guitar (clean)  ch 2  12 notes  E5-E6";
// a track of channel 10 alone is the drums, left out until chosen.
function listTracks(listing) {
  const list = $('track-list');
  if (listing.status !== 0) {
    const p = document.createElement('p');
    p.className = 'note';
    p.textContent = 'No track list: the file is damaged (see below).';
    list.append(p);
    return;
  }
  for (const line of decoder.decode(listing.stdout).split('\n')) {
    const match = /^\s*(\d+)\s\s/.exec(line);
    if (!match)
      continue;
    const drums = /\s\sDrums\s\s+ch 10\s\s/.test(line);
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = !drums;
    box.value = match[1];
    box.addEventListener('change', convertSoon);
    const text = document.createElement('code');
    text.textContent = line.trimEnd();
    label.append(box, text);
    list.append(label);
    tracks.push({number: Number(match[1]), drums, box});
  }
}

// ---- downloads and printing -------------------------------------------------------------------
function baseName() {
  const name = chosen ? chosen.name : 'tablature';
  return name.replace(/\.(mid|midi|kar|smf)$/i, '') || 'tablature';
}

function save(bytes, type, extension) {
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const link = document.createElement('a');
  link.href = url;
  link.download = `${baseName()}.${extension}`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

async function download(format) {
  if (shown === null)
    return;
  const types = {text: ['text/plain', 'txt'], json: ['application/json', 'json'],
    musicxml: ['application/vnd.recordare.musicxml+xml', 'musicxml']};
  let result = null;
  if (format === 'text')
    result = shown.text;
  else if (format === 'musicxml' && shown.musicxml !== null && shown.musicxml.status === 0 && !shown.musicxml.outputCut)
    result = shown.musicxml;
  else {
    try {
      result = await downloader.run([`--format=${format}`, ...shown.args], {[chosen.argument]: chosen.bytes});
    } catch (error) {
      if (error instanceof Cancelled)
        return;  // another file was chosen meanwhile
      throw error;
    }
  }
  if (result.status !== 0 && result.status !== 3) {
    showMessage(errorText(result));
    return;
  }
  save(result.stdout, types[format][0], types[format][1]);
}

// ---- the form ------------------------------------------------------------------------------------
function followFingering() {
  const method = fingering();
  for (const element of document.querySelectorAll('[data-playable]')) {
    if (element.tagName === 'OPTION')
      element.disabled = method !== 'playable';
    else
      element.hidden = method !== 'playable';
  }
  for (const element of document.querySelectorAll('[data-classic]'))
    element.hidden = method !== 'classic';
  if ($('tuning').selectedOptions[0].disabled)
    $('tuning').value = 'standard';
  $('tuning-notes-label').hidden = $('tuning').value !== 'notes';
  $('width').value = DEFAULT_WIDTH[method];
  $('width-unit').textContent = method === 'playable' ? 'characters a line' : 'notes a line';
}

function setUp() {
  const capo = $('capo');
  for (let fret = 1; fret <= 12; ++fret)
    capo.add(new Option(`fret ${fret}`, String(fret)), capo.options[capo.options.length - 1]);
  followFingering();
  document.body.dataset.view = 'text';

  $('file').addEventListener('change', () => {
    if ($('file').files.length > 0)
      choose($('file').files[0]);
  });
  const drop = $('drop');
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  window.addEventListener('dragleave', () => drop.classList.remove('over'));
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    if (event.dataTransfer.files.length > 0)
      choose(event.dataTransfer.files[0]);
  });

  $('fingering').addEventListener('change', () => {
    followFingering();
    convertSoon();
  });
  $('tuning').addEventListener('change', () => {
    $('tuning-notes-label').hidden = $('tuning').value !== 'notes';
    convertSoon();
  });
  for (const id of ['tuning-notes', 'width'])
    $(id).addEventListener('input', convertSoon);
  for (const element of document.querySelectorAll('#capo, .lines input'))
    element.addEventListener('change', convertSoon);
  $('settings').addEventListener('submit', (event) => event.preventDefault());

  $('show-text').addEventListener('click', () => setView('text'));
  $('show-notation').addEventListener('click', () => setView('notation'));
  $('standard-staff').addEventListener('change', () => {
    if (notationApi !== null && notationApi.score) {
      showStaves(notationApi.score);
      notationApi.render();
    }
  });
  $('download-text').addEventListener('click', () => download('text'));
  $('download-json').addEventListener('click', () => download('json'));
  $('download-musicxml').addEventListener('click', () => download('musicxml'));
  $('print').addEventListener('click', () => window.print());
}

setUp();
