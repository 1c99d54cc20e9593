// The page's practice controls: alphaTab's player plays the score the
// notation view draws (the MusicXML quintaro writes for the settings
// shown), with its own synthesizer and the SoundFont that comes with the
// site. The text view follows the bar that sounds with a mark of its own
// (textCursor below); the notation has alphaTab's beat cursor.
//
// page.js owns the alphaTab instance and hands it over (Practice.attach);
// this file only drives it.
'use strict';

const Practice = (() => {
  const $ = (id) => document.getElementById(id);
  // General MIDI programs, counted from 0 as alphaTab counts them.
  const GUITAR_PROGRAMS = {guitar: 25, nylon: 24};
  const PLAYING = 1;

  let api = null;
  let ownPrograms = null;   // [program] of the score's tracks as loaded
  let barStarts = [];       // tick at which each bar starts, and the end
  let lastBar = -1;
  let resume = null;        // {tick, play} across a new MIDI of the same score

  function status(text) {
    $('player-status').textContent = text;
  }

  function clock(ms) {
    const s = Math.max(0, Math.floor(ms / 1000));
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  }

  // The bar (from 0) that holds `tick`; the last bar past the end.
  function barAt(tick) {
    let low = 0;
    let high = barStarts.length - 2;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (barStarts[middle] <= tick)
        low = middle;
      else
        high = middle - 1;
    }
    return low;
  }

  // ---- the text view's mark ---------------------------------------------------
  // The text is quintaro's: each track's part starts at a "Track N:" line,
  // and a system is a run of string lines ("e|--", classic "|--"). A bar
  // is a stretch between two bar lines of its system's first string line
  // that holds a dash (the blank between classic bars is none), counted
  // on from system to system within the track.
  let textBars = null;      // per part: [{line, from, to}]

  function measureText() {
    const lines = $('text').firstChild ? $('text').firstChild.data.split('\n') : [];
    const parts = [];
    let part = null;
    let inSystem = false;
    lines.forEach((line, index) => {
      if (/^Track \d+:/.test(line)) {
        part = [];
        parts.push(part);
        inSystem = false;
        return;
      }
      const stringLine = /^[A-Ga-g#b]{0,2}\|.*-/.test(line);
      if (!stringLine) {
        inSystem = false;
        return;
      }
      if (inSystem || part === null)
        return;
      inSystem = true;
      let open = line.indexOf('|');
      for (let close = line.indexOf('|', open + 1); close > 0; close = line.indexOf('|', open + 1)) {
        if (line.slice(open + 1, close).includes('-'))
          part.push({line: index, from: open + 1, to: close});
        open = close;
      }
    });
    textBars = parts;
  }

  function textCursor(bar) {
    const pre = $('text');
    for (const old of pre.querySelectorAll('.text-cursor'))
      old.remove();
    if (bar < 0)
      return;
    if (textBars === null)
      measureText();
    const style = getComputedStyle(pre);
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(100);
    pre.append(probe);
    const charWidth = probe.getBoundingClientRect().width / 100;
    probe.remove();
    const lineHeight = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.2;
    const top = parseFloat(style.paddingTop) || 0;
    let first = null;
    for (const part of textBars) {
      const place = part[bar];
      if (!place)
        continue;
      const mark = document.createElement('span');
      mark.className = 'text-cursor';
      mark.setAttribute('aria-hidden', 'true');
      mark.dataset.bar = String(bar + 1);
      mark.style.left = `${place.from * charWidth}px`;
      mark.style.width = `${(place.to - place.from) * charWidth}px`;
      mark.style.top = `${top + place.line * lineHeight}px`;
      mark.style.height = `${6 * lineHeight}px`;
      pre.append(mark);
      first = first || mark;
    }
    if (first && document.body.dataset.view === 'text' && api && api.playerState === PLAYING)
      first.scrollIntoView({block: 'nearest', inline: 'nearest'});
  }

  // ---- the player's settings from the controls ------------------------------------
  function applySpeed() {
    const percent = Number($('speed').value);
    $('speed-shown').textContent = `${percent} %`;
    if (api)
      api.playbackSpeed = percent / 100;
  }

  function applyLoop() {
    if (!api || barStarts.length < 2)
      return;
    const bars = barStarts.length - 1;
    const clamp = (n) => Math.min(Math.max(Math.trunc(n) || 1, 1), bars);
    const from = clamp(Number($('loop-from').value));
    const to = Math.max(from, clamp(Number($('loop-to').value)));
    if ($('loop').checked) {
      api.playbackRange = {startTick: barStarts[from - 1], endTick: barStarts[to]};
      api.isLooping = true;
      if (api.tickPosition < barStarts[from - 1] || api.tickPosition >= barStarts[to])
        api.tickPosition = barStarts[from - 1];
    } else {
      api.playbackRange = null;
      api.isLooping = false;
    }
  }

  function applyClicks() {
    if (!api)
      return;
    api.metronomeVolume = $('metronome').checked ? 1 : 0;
    api.countInVolume = $('count-in').checked ? 1 : 0;
  }

  // The sound: the programs the MusicXML names, or one guitar for all.
  function setPrograms(score) {
    const choice = $('sound').value;
    score.tracks.forEach((track, k) => {
      if (!track.playbackInfo.isPercussion)   // a drum part keeps its kit
        track.playbackInfo.program = choice === 'own' ? ownPrograms[k] : GUITAR_PROGRAMS[choice];
    });
  }

  function applySound() {
    if (!api || !api.score || ownPrograms === null)
      return;
    setPrograms(api.score);
    // A new MIDI stops the player; it goes on from the same place once
    // the MIDI is in (playerReady).
    resume = {tick: api.tickPosition, play: api.playerState === PLAYING};
    api.loadMidiForScore();
  }

  function ready() {
    $('player').dataset.ready = '1';
    if (resume === null)
      return;
    const {tick, play} = resume;
    resume = null;
    applyLoop();
    api.tickPosition = tick;
    if (play)
      api.play();
  }

  // ---- alphaTab's events -----------------------------------------------------------
  function scoreLoaded(score) {
    ownPrograms = score.tracks.map((track) => track.playbackInfo.program);
    setPrograms(score);   // alphaTab makes the MIDI right after this
    barStarts = score.masterBars.map((bar) => bar.start);
    const last = score.masterBars[score.masterBars.length - 1];
    barStarts.push(last ? last.start + last.calculateDuration() : 0);
    $('loop-from').max = $('loop-to').max = String(Math.max(barStarts.length - 1, 1));
    lastBar = -1;
    // After alphaTab has made the score's MIDI, which follows this event.
    // (Not on midiLoaded: in alphaTab 1.8.4 its registration recurses
    // without end when the player runs in a worker.)
    setTimeout(() => {
      applySpeed();
      applyLoop();
      applyClicks();
    });
  }

  function positionChanged(event) {
    let bar = barStarts.length > 1 ? barAt(event.currentTick) : -1;
    // The synthesizer reports a few ticks past a loop's end before it
    // comes round: the mark stays on the loop's last bar.
    const range = api.playbackRange;
    if (range && api.isLooping && event.currentTick >= range.endTick)
      bar = barAt(range.endTick - 1);
    $('player').dataset.tick = String(event.currentTick);
    status(`${clock(event.currentTime)} / ${clock(event.endTime)}, bar ${bar + 1}`);
    if (bar !== lastBar) {
      lastBar = bar;
      textCursor(bar);
    }
  }

  function stateChanged(event) {
    const playing = event.state === PLAYING;
    $('play').textContent = playing ? 'Pause' : 'Play';
    $('player').dataset.state = playing ? 'playing' : (event.stopped ? 'stopped' : 'paused');
  }

  return {
    // `instance`: page.js's alphaTab instance, made with the player on.
    attach(instance) {
      api = instance;
      api.scoreLoaded.on(scoreLoaded);
      api.playerPositionChanged.on(positionChanged);
      api.playerStateChanged.on(stateChanged);
      api.playerReady.on(ready);
      api.soundFontLoaded.on(() => { $('player').dataset.soundfont = '1'; });
    },

    isReady() {
      return api !== null && api.isReadyForPlayback;
    },

    toggle() {
      if (api)
        api.playPause();
    },

    stop() {
      if (api)
        api.stop();
    },

    // A new file or new settings: nothing of the old score plays on.
    forget() {
      if (api && api.playerState === PLAYING)
        api.stop();
      barStarts = [];
      ownPrograms = null;
      resume = null;
      textBars = null;
      lastBar = -1;
      delete $('player').dataset.tick;
      status('');
    },

    // The text view was filled anew: its bars are measured again.
    textChanged() {
      textBars = null;
      textCursor(lastBar);
    },

    status,

    setUp() {
      $('speed').addEventListener('input', applySpeed);
      for (const id of ['loop', 'loop-from', 'loop-to'])
        $(id).addEventListener('change', applyLoop);
      for (const id of ['metronome', 'count-in'])
        $(id).addEventListener('change', applyClicks);
      $('sound').addEventListener('change', applySound);
      $('stop').addEventListener('click', () => Practice.stop());
      applySpeed();
    },
  };
})();
