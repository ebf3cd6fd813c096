// The notation page: draws a Guitar Pro tab with alphaTab, moves its cursor to the play position the
// application sends (milliseconds of tab time), draws the selection, tricky bars and count-in pulses,
// and posts clicks, drags across bars and pedal keys to the application's "melodrasco" handler.
// Scripts reach it through the global object Melodrasco; the note editor through Melodrasco.forEditor.
var Melodrasco = (function () {
  'use strict';

  const logic = MelodrascoLogic;
  const colours = MelodrascoTheme.current;

  function post(body) {
    const handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.melodrasco) handlers.melodrasco.postMessage(body);
  }

  const tabElement = document.getElementById('tab');
  const overlay = document.getElementById('overlay');
  const editorLayer = document.getElementById('editor-layer');

  const api = new alphaTab.AlphaTabApi(tabElement, {
    core: {
      fontDirectory: 'alphatab/font/',
      includeNoteBounds: true,
      useWorkers: false,
      logLevel: alphaTab.LogLevel.None,
    },
    display: {
      staveProfile: alphaTab.StaveProfile.Tab,
      resources: {
        mainGlyphColor: colours.ink,
        secondaryGlyphColor: colours.muted,
        scoreInfoColor: colours.ink,
        staffLineColor: colours.muted,
        barSeparatorColor: colours.muted,
        barNumberColor: colours.muted,
      },
    },
    player: {
      playerMode: alphaTab.PlayerMode.EnabledExternalMedia,
      enableCursor: true,
      enableUserInteraction: false,
      enableAnimatedBeatCursor: false,
      scrollMode: alphaTab.ScrollMode.Off,
    },
  });

  // The drawn tab: its score, played-bar lookup and clock. Null until a tab loads.
  let song = null;
  let positionMs = 0;
  let playing = false;
  let editing = false;
  let speed = 1;
  let selection = null;
  let tricky = [];
  let followedBar = -1;
  let drag = null;

  const editorHooks = { onClick: null, onRendered: null };

  // ---- loading and drawing ----

  function fail(message) {
    post({ type: 'error', message });
  }

  function loadBytes(bytes) {
    if (!bytes || !logic.isGuitarPro(bytes)) {
      fail("This file isn't a Guitar Pro tab.");
      return;
    }
    let score;
    try {
      score = alphaTab.importer.ScoreLoader.loadScoreFromBytes(bytes, api.settings);
    } catch (e) {
      fail("This tab couldn't be read.");
      return;
    }
    // Sync points stored in the file would re-map time; the application sends tab time itself.
    for (const masterBar of score.masterBars) masterBar.syncPoints = undefined;
    song = null;
    selection = null;
    followedBar = -1;
    drag = null;
    try {
      api.renderScore(score, score.tracks.length ? [0] : []);
      const lookup = api.tickCache;
      const clock = logic.tabClock(lookup);
      song = { score, lookup, clock, bars: logic.playedBars(lookup, clock) };
    } catch (e) {
      fail("This tab couldn't be drawn.");
    }
  }

  api.scoreLoaded.on((score) => post(logic.loadedMessage(score)));

  api.postRenderFinished.on(() => {
    drawOverlay();
    if (song) moveCursor();
    // A redraw brings the cursor's line back into view, except under the note editor's hands.
    if (song && !editing) followCursor(true);
    post({ type: 'rendered', tracks: api.tracks.map((track) => track.index) });
    if (editorHooks.onRendered) editorHooks.onRendered();
  });

  api.error.on(() => fail("The tab couldn't be drawn."));

  // ---- the play position ----

  function barAt(ms) {
    if (!song) return -1;
    const i = logic.playedBarIndexAt(song.bars, ms / 1000);
    return i < 0 ? -1 : song.bars[i].bar;
  }

  function moveCursor() {
    const player = api.player;
    if (!song || !player) return;
    // Past the end the player stops and drops its highlight; stay on the last millisecond.
    const end = api.endTime;
    player.output.updatePosition(end > 0 ? Math.min(positionMs, end - 1) : positionMs);
  }

  function masterBarBounds(index) {
    const lookup = api.boundsLookup;
    const bounds = lookup && lookup.findMasterBarByIndex(index);
    return bounds ? bounds.realBounds : null;
  }

  // Keeps the system of the cursor's bar in view, scrolling only when the bar changes.
  function followCursor(force) {
    const bar = barAt(positionMs);
    if (bar < 0 || (bar === followedBar && !force)) return;
    followedBar = bar;
    const bounds = masterBarBounds(bar);
    if (!bounds) return;
    const top = tabElement.getBoundingClientRect().top + window.scrollY + bounds.y;
    if (top < window.scrollY || top + bounds.h > window.scrollY + window.innerHeight)
      window.scrollTo({ top: Math.max(0, top - 24), behavior: playing ? 'smooth' : 'auto' });
  }

  // ---- the overlay: selection, tricky bars, pulses ----

  // One rectangle per run of neighbouring bars on the same line.
  function rangeRectangles(firstBar, lastBar) {
    const rectangles = [];
    const barCount = song ? song.score.masterBars.length : 0;
    for (let i = Math.max(0, firstBar); i <= Math.min(lastBar, barCount - 1); i++) {
      const b = masterBarBounds(i);
      if (!b) continue;
      const last = rectangles[rectangles.length - 1];
      if (last && Math.abs(last.y - b.y) < 1 && Math.abs(last.x + last.w - b.x) < 2) last.w = b.x + b.w - last.x;
      else rectangles.push({ x: b.x, y: b.y, w: b.w, h: b.h });
    }
    return rectangles;
  }

  function addBox(className, r) {
    const box = document.createElement('div');
    box.className = className;
    box.style.left = r.x + 'px';
    box.style.top = r.y + 'px';
    box.style.width = r.w + 'px';
    box.style.height = r.h + 'px';
    overlay.appendChild(box);
    return box;
  }

  function drawOverlay() {
    overlay.replaceChildren();
    if (!song) return;
    for (const range of tricky) for (const r of rangeRectangles(range.firstBar, range.lastBar)) addBox('tricky', r);
    const shown = drag && drag.moved ? logic.barRange(drag.fromBar, drag.toBar) : selection;
    if (shown) for (const r of rangeRectangles(shown.firstBar, shown.lastBar)) addBox('selection', r);
  }

  function pulseCursor(first) {
    const bar = barAt(positionMs);
    const bounds = bar >= 0 ? masterBarBounds(bar) : null;
    if (!bounds) return;
    const box = addBox(first ? 'pulse first' : 'pulse', bounds);
    box.addEventListener('animationend', () => box.remove());
  }

  // ---- clicks, drags and keys ----

  function clickedBeat(beat, note, event) {
    if (!song) return;
    const bar = beat.voice.bar.index;
    if (editing) {
      if (editorHooks.onClick) editorHooks.onClick({ beat, note, event });
      return;
    }
    const pass = logic.nearestPass(song.lookup, song.clock, bar, beat.playbackStart, positionMs);
    if (!pass) return;
    const staff = beat.voice.bar.staff;
    if (note && staff.isStringed) {
      post({
        type: 'note',
        string: note.string,
        fret: note.fret,
        pitch: note.realValue,
        tuning: Array.from(staff.tuning),
        bar,
        time: pass.ms / 1000,
        others: beat.notes.filter((other) => other !== note).map((other) => other.string),
      });
    }
    post({ type: 'seek', timeMs: pass.ms, bar });
  }

  api.beatMouseDown.on((beat) => {
    drag = { beat, note: null, fromBar: beat.voice.bar.index, toBar: beat.voice.bar.index, moved: false };
  });

  api.noteMouseDown.on((note) => {
    if (drag) drag.note = note;
  });

  api.beatMouseMove.on((beat) => {
    if (!drag || editing) return;
    const bar = beat.voice.bar.index;
    if (bar !== drag.toBar) {
      drag.toBar = bar;
      drag.moved = drag.moved || bar !== drag.fromBar;
      drawOverlay();
    }
  });

  api.beatMouseUp.on(() => {
    const ended = drag;
    drag = null;
    if (!ended) return;
    if (ended.moved && !editing) {
      selection = logic.barRange(ended.fromBar, ended.toBar);
      drawOverlay();
      post({ type: 'selection', firstBar: selection.firstBar, lastBar: selection.lastBar });
    } else {
      clickedBeat(ended.beat, ended.note, null);
    }
  });

  window.addEventListener('keydown', (event) => {
    if (event.key === 'PageDown' || event.key === 'PageUp') {
      event.preventDefault();
      post({ type: 'pedal', action: event.key === 'PageDown' ? 'playPause' : 'back' });
    }
  });

  // Nothing can be dropped on the page, so a dropped file is never opened in it.
  for (const type of ['dragenter', 'dragover']) {
    window.addEventListener(type, (event) => {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
    });
  }
  window.addEventListener('drop', (event) => event.preventDefault());

  // ---- the script object ----

  const page = {
    loadBase64(text) {
      const bytes = logic.decodeBase64(text);
      if (!bytes) {
        fail("This file isn't a Guitar Pro tab.");
        return;
      }
      loadBytes(bytes);
    },

    showTracks(list) {
      if (!song) return;
      const indices = logic.trackSelection(song.score, list);
      if (indices.length) api.renderTracks(indices.map((i) => song.score.tracks[i]));
    },

    setScale(scale) {
      if (typeof scale !== 'number' || !isFinite(scale) || scale <= 0) return;
      api.settings.display.scale = Math.min(Math.max(scale, 0.25), 4);
      api.updateSettings();
      if (song) api.render();
    },

    // The page draws at tab time whatever the speed; alphaTab's own speed stays 1 so its clock is tab time.
    setSpeed(rate) {
      if (typeof rate === 'number' && isFinite(rate) && rate > 0) speed = rate;
    },

    setTime(ms) {
      if (typeof ms !== 'number' || !isFinite(ms)) return;
      positionMs = Math.max(0, ms);
      moveCursor();
      followCursor(false);
    },

    setPlaying(flag) {
      playing = flag === true;
      document.body.classList.toggle('playing', playing);
      // Pausing snaps alphaTab's cursor to the beat's first pass: put it back where it was.
      moveCursor();
    },

    setEditing(flag) {
      editing = flag === true;
      drag = null;
      document.body.classList.toggle('editing', editing);
      drawOverlay();
    },

    select(firstBar, lastBar) {
      if (firstBar === null || firstBar === undefined) selection = null;
      else if (Number.isInteger(firstBar) && Number.isInteger(lastBar) && firstBar <= lastBar)
        selection = { firstBar, lastBar };
      else return;
      drawOverlay();
    },

    setTricky(list) {
      tricky = logic.barRanges(list);
      drawOverlay();
    },

    pulse(first) {
      pulseCursor(first === true);
    },

    beatTimes() {
      return song ? logic.beatTimes(song.lookup, song.clock) : [];
    },

    noteOnsets(limit) {
      if (!song || typeof limit !== 'number' || Number.isNaN(limit)) return {};
      return logic.noteOnsets(song.score, song.lookup, song.clock, limit);
    },

    barTimes() {
      return song ? song.bars.map((b) => ({ time: b.time, end: b.end, bar: b.bar })) : [];
    },

    sections() {
      return song ? logic.sections(song.score, song.lookup, song.clock) : [];
    },

    // What the note editor's script works with while notes are being fixed.
    forEditor: {
      get api() {
        return api;
      },
      get score() {
        return song ? song.score : null;
      },
      // Tab seconds of a played tick, the played bars, and the bar under the play position.
      clock: {
        tickToSeconds(tick) {
          return song ? song.clock.tickToSeconds(tick) : 0;
        },
        playedBars() {
          return song ? song.bars.slice() : [];
        },
        positionMs() {
          return positionMs;
        },
        barAtPosition() {
          return barAt(positionMs);
        },
      },
      // A layer over the tab, in the tab's own pixels, that the page never touches.
      layer: editorLayer,
      masterBarBounds,
      // Set by the editor: onClick({beat, note, event}) receives clicks while editing;
      // onRendered() runs after every redraw.
      hooks: editorHooks,
      isEditing() {
        return editing;
      },
      // The tab's lookup and clock are rebuilt after the editor changed the score's bars.
      refreshTimes() {
        if (!song) return;
        const lookup = api.tickCache;
        const clock = logic.tabClock(lookup);
        song = { score: song.score, lookup, clock, bars: logic.playedBars(lookup, clock) };
      },
      post,
    },
  };

  Object.defineProperty(page, 'speed', { get: () => speed });
  // "ready" waits for the whole document, so that scripts the application adds once the document is
  // ready (the note editor) are in place before anything is sent to the page.
  if (document.readyState === 'complete') post({ type: 'ready' });
  else window.addEventListener('load', () => post({ type: 'ready' }), { once: true });
  return page;
})();
