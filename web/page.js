// The page of QUINTARO's web edition: a MIDI file chosen or dropped is
// converted by quintaro itself (worker.js runs the WebAssembly build), with
// the settings of the form turned into quintaro's own options. The text is
// shown as the program prints it; the notation is alphaTab's drawing of
// the MusicXML that quintaro writes for the same settings, and playback
// (player.js) plays that score. MusicXML is asked for only when the
// notation is shown or played (at most what the page can draw) or
// downloaded, and the text for the view at most what it shows: a few
// bytes of MIDI can hold a score of gigabytes.
'use strict';

// Past this much text the page shows the beginning only (laying out some
// 9 MB of text takes a browser over a second, 150 MB do not fit), and
// quintaro is stopped at twice that (it writes in blocks, and the view
// ends at a line's end); the download asks for the whole.
const SHOWN_TEXT_LIMIT = 2 << 20;
const TEXT_ASKED_LIMIT = 2 * SHOWN_TEXT_LIMIT;
// The track list: a line a track, 65,535 tracks at most.
const LIST_LIMIT = 8 << 20;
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
// A run whose module grew past LARGE_RUN ends its worker too: the memory
// of a finished instance goes back only when the browser collects it,
// and a few runs on a large file held over a gigabyte meanwhile.
const LARGE_RUN = 128 << 20;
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
        if (data.memoryBytes > LARGE_RUN) {
          this.worker.terminate();
          this.worker = null;
        }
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
let rawNames = new Map(); // track number -> its --list line, as bytes
let generation = 0;       // of the settings the view shows
let shown = null;         // {name, args, files, text: result, musicxml: result|null, notationAsked}
let notationApi = null;
let notationDrawn = null; // the MusicXML bytes alphaTab last loaded
let notationRendered = false; // whether those were drawn as well as loaded
let playWhenLoaded = false;   // Play was pressed before the score was there

// ---- the settings as quintaro's options -----------------------------------------
function fingering() {
  return $('fingering').value;
}

function settingsOptions() {
  const options = [];
  const method = fingering();
  if (method === 'classic')
    options.push('--fingering=classic');
  const instrument = $('instrument').value;
  if (method === 'playable' && instrument !== 'guitar')
    options.push(`--instrument=${instrument}`);
  const tuning = $('tuning').value;
  if (tuning === 'notes')
    options.push(`--tuning=${$('tuning-notes').value}`);
  else if (tuning !== 'standard')
    options.push(`--tuning=${tuning}`);
  const capo = $('capo').value;
  if (method === 'playable' && capo !== '0')
    options.push(`--capo=${capo}`);
  const width = $('width').value.trim().replace(/^0+(?=\d)/, '');
  if (width !== String(DEFAULT_WIDTH[method]))
    options.push(`--width=${width}`);
  for (const box of document.querySelectorAll('.lines input')) {
    if (box.checked && !box.closest('label').hidden)
      options.push(box.value);
  }
  // Tracks: none named while the choice is quintaro's own (every track
  // but the drums); as one guitar part, always named.
  const chosenTracks = tracks.filter((t) => t.box.checked);
  const byDefault = tracks.filter((t) => !t.drums);
  const same = chosenTracks.length === byDefault.length && chosenTracks.every((t) => !t.drums);
  const numbers = chosenTracks.map((t) => t.number).join(',');
  if (method === 'playable' && $('solo').checked) {
    // The first track named carries the melody.
    const melody = Number($('solo-melody').value);
    const order = [...chosenTracks.filter((t) => t.number === melody), ...chosenTracks.filter((t) => t.number !== melody)];
    options.push(`--solo=${order.map((t) => t.number).join(',')}`);
  } else if (!same)
    options.push(`--tracks=${numbers}`);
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

// The Width box as quintaro's option takes it, or why not.
function widthProblem() {
  const width = $('width').value.trim();
  if (/^\d+$/.test(width))
    return null;
  const unit = fingering() === 'playable' ? 'characters' : 'notes';
  return width === ''
    ? `Width is empty: give a whole number of ${unit} a line.`
    : `Width takes a whole number of ${unit} a line, not '${width}'.`;
}

// ---- showing results ---------------------------------------------------------------
const decoder = new TextDecoder('utf-8');
const strictDecoder = new TextDecoder('utf-8', {fatal: true});
const latin1 = new TextDecoder('latin1');

// Names in a MIDI file are bytes in no stated encoding. The page reads
// them as quintaro's MusicXML does: UTF-8 where the bytes are UTF-8, else
// a character a byte (Latin-1), so that the list, the text and the
// notation show one name.
function nameText(bytes) {
  try {
    return strictDecoder.decode(bytes);
  } catch (error) {
    return latin1.decode(bytes);
  }
}

// quintaro's text writes a name in ASCII, a '?' for each other byte; the
// view puts back the name as the track list reads it. `rawNames` maps a
// track's number to its --list line as bytes.
function withNames(text, rawNames) {
  if (rawNames.size === 0 || !text.includes('?'))
    return text;
  let track = null;
  return text.split('\n').map((line) => {
    const header = /^Track (\d+):/.exec(line);
    if (header)
      track = Number(header[1]);
    if (!(header || /^Name: /.test(line)) || !line.includes('?') || !rawNames.has(track))
      return line;
    const raw = rawNames.get(track);
    const ascii = Array.from(raw, (b) => (b < 0x80 ? String.fromCharCode(b) : '?')).join('');
    return line.replace(/[^\s()]*\?[^\s()]*/g, (token) => {
      const at = ascii.indexOf(token);
      return at < 0 ? token : nameText(raw.subarray(at, at + token.length));
    });
  }).join('\n');
}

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
  $('text').textContent = withNames(decoder.decode(bytes.subarray(0, end)), rawNames);
  Practice.textChanged();
  const partial = $('partial');
  partial.textContent = '';
  const cut = end !== bytes.length || result.outputCut;
  partial.hidden = !cut || document.body.dataset.view === 'notation';
  if (cut) {
    const mb = (n) => (n / 1048576).toFixed(1);
    partial.textContent = result.outputCut
      ? `The text is longer than ${mb(TEXT_ASKED_LIMIT)} MB: the page shows its first ${mb(end)} MB. ` +
        'Download the text for the whole.'
      : `The text is ${mb(bytes.length)} MB long: the page shows its first ${mb(end)} MB. ` +
        'Download the text for the whole.';
  }
}

// Everything shown for a file or its settings, gone at once.
function clearOutput() {
  shown = null;
  Practice.forget();
  playWhenLoaded = false;
  $('text').textContent = '';
  $('command').textContent = '';
  $('status').textContent = '';
  $('partial').textContent = '';
  $('partial').hidden = true;
  showMessage('');
  notationNote('');
  $('notation').hidden = true;
}

function setView(name) {
  const notation = name === 'notation';
  for (const [tab, selected] of [[$('show-text'), !notation], [$('show-notation'), notation]]) {
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
  }
  $('partial').hidden = notation || $('partial').textContent === '';
  $('standard-staff-label').hidden = !notation;
  document.body.dataset.view = name;
  if (notation)
    drawNotation();
}

// The view's tabs: arrow keys, Home and End move to a tab and show it.
function tabKeys(event) {
  const tabs = [$('show-text'), $('show-notation')];
  const at = tabs.indexOf(event.target);
  const to = {ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1,
    Home: 0, End: tabs.length - 1}[event.key];
  if (at < 0 || to === undefined)
    return;
  event.preventDefault();
  const tab = tabs[(to + tabs.length) % tabs.length];
  tab.focus();
  tab.click();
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
    if (document.body.dataset.view === 'notation' || playWhenLoaded)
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

// Loads the score on view into alphaTab, for the notation view or for
// playback; in the text view alphaTab's element is not displayed and
// draws nothing until it is.
function drawNotation() {
  const forPlay = document.body.dataset.view !== 'notation';
  if (shown === null || shown.musicxml === null) {
    if (forPlay)
      Practice.status('The score to play is being made\u2026');
    else
      notationNote('The notation is being made\u2026');
    makeNotation();
    return;
  }
  const result = shown.musicxml;
  const tell = (text) => {
    if (playWhenLoaded)
      Practice.status(text);
    if (!forPlay)
      notationNote(text);
    playWhenLoaded = false;
  };
  if (tooLargeForNotation(result)) {
    const why = result.outputCut
      ? `its MusicXML passes ${NOTATION_LIMIT / 1048576} MB, more than the page can draw or play`
      : errorText(result).replace(/^quintaro: [^:]*: /, '');
    tell(`This file is too large for notation and playback here (${why}). ` +
      'The MusicXML download has the whole score where quintaro can write it, for a notation program.');
    $('notation').hidden = true;
    return;
  }
  if (result.status !== 0 || result.stdout.length === 0) {
    tell(`No notation: ${errorText(result) || 'quintaro wrote no MusicXML for these settings.'}`);
    $('notation').hidden = true;
    return;
  }
  if (typeof alphaTab === 'undefined') {
    tell('The notation and playback need alphaTab, which did not load.');
    return;
  }
  if (!forPlay)
    notationNote('');
  // alphaTab keeps its own elements inside #notation: it is hidden while
  // there is nothing to draw, never emptied.
  $('notation').hidden = false;
  if (notationDrawn === result.stdout) {
    // Loaded while the text was on view: drawn now that it is shown.
    if (!forPlay && !notationRendered && notationApi.score) {
      notationRendered = true;
      requestAnimationFrame(() => notationApi.render());
    }
    startIfAsked();
    return;
  }
  notationDrawn = result.stdout;
  notationRendered = !forPlay;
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
      player: {
        playerMode: alphaTab.PlayerMode.EnabledSynthesizer,
        soundFont: 'alphatab/soundfont/sonivox.sf3',
        enableCursor: true,
        enableUserInteraction: true,
        scrollMode: alphaTab.ScrollMode.OffScreen,
      },
    });
    Practice.attach(notationApi);
    notationApi.playerReady.on(startIfAsked);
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

function startIfAsked() {
  if (playWhenLoaded && Practice.isReady()) {
    playWhenLoaded = false;
    Practice.toggle();
  }
}

// Play and Pause: the score is made (bounded as the notation is) when
// first played.
function playPause() {
  if (shown === null)
    return;
  if (notationApi !== null && notationDrawn !== null && shown.musicxml !== null &&
      notationDrawn === shown.musicxml.stdout && Practice.isReady()) {
    Practice.toggle();
    return;
  }
  playWhenLoaded = true;
  Practice.status('Getting ready to play\u2026');
  drawNotation();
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
  const file = chosen;
  $('result').hidden = false;
  const problem = widthProblem();
  if (problem !== null || (tracks.length > 0 && !tracks.some((t) => t.box.checked))) {
    viewer.cancel();
    clearOutput();
    showMessage(problem || 'Choose at least one track.');
    return;
  }
  const options = settingsOptions();
  const args = [...options, file.argument];
  const files = {[file.argument]: file.bytes};
  if (shown !== null && shown.name !== file.name)
    clearOutput();
  $('command').textContent = commandText(args);
  $('status').textContent = 'converting\u2026';
  try {
    const text = await viewer.run(args, files, TEXT_ASKED_LIMIT);
    if (mine !== generation || chosen !== file)
      return;
    Practice.forget();
    shown = {name: file.name, args, files, text, musicxml: null, notationAsked: false};
    showMessage(text.status === 0 || text.outputCut ? '' : errorText(text));
    showText(text);
    $('status').textContent = text.status === 0 || text.status === 3 || text.outputCut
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
// The one guitar part's melody: a choice among the tracks chosen, the
// first of them unless another was picked and is still chosen.
function followSolo() {
  const select = $('solo-melody');
  const was = select.value;
  const chosenTracks = tracks.filter((t) => t.box.checked);
  select.replaceChildren(...chosenTracks.map((t) => new Option(`track ${t.number}`, String(t.number))));
  if (chosenTracks.some((t) => String(t.number) === was))
    select.value = was;
  $('solo-melody-label').hidden = !$('solo').checked;
}

async function choose(file) {
  // The old file's output goes before the new one is even read.
  ++generation;
  clearTimeout(convertTimer);
  viewer.cancel();
  downloader.cancel();
  chosen = null;
  clearOutput();
  tracks = [];
  rawNames = new Map();
  $('track-list').replaceChildren();
  $('file-name').textContent = `${file.name} (reading\u2026)`;
  const bytes = new Uint8Array(await file.arrayBuffer());
  const mine = {name: file.name, argument: fileArgument(file.name || 'file.mid'), bytes};
  chosen = mine;
  $('file-name').textContent = `${file.name} (${bytes.length.toLocaleString('en')} bytes)`;
  let listing;
  try {
    listing = await downloader.run(['--list', mine.argument], {[mine.argument]: bytes}, LIST_LIMIT);
  } catch (error) {
    if (error instanceof Cancelled)
      return;  // another file was chosen meanwhile
    throw error;
  }
  if (chosen !== mine)
    return;
  listTracks(listing);
  followSolo();
  $('settings').hidden = false;
  convert();
}

// A line of `quintaro --list`: "  2  Lead  Electric Guitar (clean)  ch 2  12 notes  E5-E6";
// a track of channel 10 alone is the drums, left out until chosen.
function listTracks(listing) {
  const list = $('track-list');
  if (listing.status !== 0 && !listing.outputCut) {
    const p = document.createElement('p');
    p.className = 'note';
    p.textContent = 'No track list: the file is damaged (see below).';
    list.append(p);
    return;
  }
  const bytes = listing.stdout;
  for (let start = 0; start < bytes.length;) {
    let end = bytes.indexOf(10, start);
    if (end < 0)
      end = bytes.length;
    const raw = bytes.subarray(start, end);
    start = end + 1;
    const line = nameText(raw);
    const match = /^\s*(\d+)\s\s/.exec(line);
    if (!match)
      continue;
    rawNames.set(Number(match[1]), raw);
    const drums = /\s\sDrums\s\s+ch 10\s\s/.test(line);
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = !drums;
    box.value = match[1];
    box.addEventListener('change', () => {
      followSolo();
      convertSoon();
    });
    const text = document.createElement('code');
    text.textContent = line.trimEnd();
    label.append(box, text);
    list.append(label);
    tracks.push({number: Number(match[1]), drums, box});
  }
}

// ---- downloads and printing -------------------------------------------------------------------
function baseName(name) {
  return (name || 'tablature').replace(/\.(mid|midi|kar|smf)$/i, '') || 'tablature';
}

function save(name, bytes, type, extension) {
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const link = document.createElement('a');
  link.href = url;
  link.download = `${baseName(name)}.${extension}`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// What is saved is made from the file and settings on view when the
// button was pressed, under that file's name, and nothing is saved once
// another file or other settings are on view.
async function download(format) {
  const current = shown;
  if (current === null)
    return;
  const types = {text: ['text/plain', 'txt'], json: ['application/json', 'json'],
    musicxml: ['application/vnd.recordare.musicxml+xml', 'musicxml']};
  let result = null;
  if (format === 'text' && current.text.status === 0 && !current.text.outputCut)
    result = current.text;
  else if (format === 'musicxml' && current.musicxml !== null && current.musicxml.status === 0 && !current.musicxml.outputCut)
    result = current.musicxml;
  else {
    try {
      const args = format === 'text' ? current.args : [`--format=${format}`, ...current.args];
      result = await downloader.run(args, current.files);
    } catch (error) {
      if (error instanceof Cancelled)
        return;  // another file was chosen meanwhile
      throw error;
    }
  }
  if (shown !== current)
    return;
  if (result.status !== 0 && result.status !== 3) {
    showMessage(errorText(result));
    return;
  }
  save(current.name, result.stdout, types[format][0], types[format][1]);
}

// ---- the form ------------------------------------------------------------------------------------
// Another instrument has tunings of its own (its standard the first, which
// no --tuning gives); under auto each track takes its instrument's.
function followInstrument() {
  const method = fingering();
  const instrument = method === 'playable' ? $('instrument').value : 'guitar';
  for (const option of $('tuning').options)
    option.disabled = ('playable' in option.dataset && method !== 'playable') ||
                      ('guitar' in option.dataset && instrument !== 'guitar') ||
                      ('named' in option.dataset && instrument === 'auto');
  if ($('tuning').selectedOptions[0].disabled)
    $('tuning').value = 'standard';
  $('tuning-notes-label').hidden = $('tuning').value !== 'notes';
}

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
  followInstrument();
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
  $('instrument').addEventListener('change', () => {
    followInstrument();
    convertSoon();
  });
  $('tuning').addEventListener('change', () => {
    $('tuning-notes-label').hidden = $('tuning').value !== 'notes';
    convertSoon();
  });
  for (const id of ['tuning-notes', 'width'])
    $(id).addEventListener('input', convertSoon);
  $('solo').addEventListener('change', followSolo);
  for (const element of document.querySelectorAll('#capo, #solo, #solo-melody, .lines input'))
    element.addEventListener('change', convertSoon);
  $('settings').addEventListener('submit', (event) => event.preventDefault());

  $('show-text').addEventListener('click', () => setView('text'));
  $('show-notation').addEventListener('click', () => setView('notation'));
  for (const id of ['show-text', 'show-notation'])
    $(id).addEventListener('keydown', tabKeys);
  $('try-sample').addEventListener('click', async (event) => {
    event.preventDefault();
    const link = event.currentTarget;
    try {
      const response = await fetch(link.href);
      if (!response.ok)
        throw new Error(`${response.status} ${response.statusText}`);
      choose(new File([await response.arrayBuffer()], 'blues.mid', {type: 'audio/midi'}));
    } catch (error) {
      $('file-name').textContent = `The sample could not be loaded: ${error.message}`;
    }
  });

  Practice.setUp();
  $('play').addEventListener('click', playPause);
  // Space plays and pauses, except where it types or presses a control.
  document.addEventListener('keydown', (event) => {
    if (event.key !== ' ' || event.ctrlKey || event.altKey || event.metaKey || $('result').hidden)
      return;
    if (event.target.closest && event.target.closest('input, select, textarea, button, a, [contenteditable]'))
      return;
    event.preventDefault();
    playPause();
  });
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

// Offline after the first visit: the service worker keeps the site's
// files. Browsers allow one only over HTTPS or from localhost.
if ('serviceWorker' in navigator && window.isSecureContext) {
  navigator.serviceWorker.register('service-worker.js').catch((error) => {
    console.warn(`The page will not work offline: ${error.message}`);
  });
}
