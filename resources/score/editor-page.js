// The note editor in the notation page: HarmoladeEditor, the object the application's editor commands
// call. It runs the editor logic (editor-core.js) on the page's score, draws the caret and the selected
// beats over the tab, moves the caret where the user clicks while notes are fixed, and redraws the tab
// and rebuilds its times after every change.
(function () {
  'use strict';

  if (typeof Melodrasco === 'undefined' || !Melodrasco.forEditor || typeof HarmoladeEditorCore === 'undefined') return;
  const host = Melodrasco.forEditor;
  const api = host.api;
  const layer = host.layer;
  const tabElement = document.getElementById('tab');

  // ---- where the strings are drawn ----

  function lineSpacing() {
    const display = api.settings.display;
    return display.resources.engravingSettings.tabLineSpacing * display.scale;
  }

  // The drawn beats of one staff in the system (line) of a bar, this bar's first.
  function systemBeats(barBounds) {
    const staff = barBounds.bar.staff;
    const system = barBounds.masterBarBounds.staffSystemBounds;
    const others = [];
    if (system) {
      for (const masterBar of system.bars) {
        for (const bar of masterBar.bars) if (bar !== barBounds && bar.bar.staff === staff) others.push(...bar.beats);
      }
    }
    return barBounds.beats.concat(others);
  }

  // The tab lines of a drawn beat's staff: y of the top line (the highest string) and the spacing,
  // in tab pixels. A drawn note gives the lines exactly; a line of rests falls back on the bar's box.
  function tabLines(beatBounds) {
    const spacing = lineSpacing();
    const strings = beatBounds.beat.voice.bar.staff.tuning.length;
    for (const drawn of systemBeats(beatBounds.barBounds)) {
      const note = drawn.notes && drawn.notes[0];
      if (!note) continue;
      const head = note.noteHeadBounds;
      return { top: head.y + head.h / 2 - (strings - note.note.string) * spacing, spacing, strings };
    }
    const box = beatBounds.barBounds.visualBounds;
    return { top: box.y + (box.h - (strings - 1) * spacing) / 2, spacing, strings };
  }

  function lineOf(lines, string) {
    return lines.top + (lines.strings - string) * lines.spacing;
  }

  // The string nearest a point (tab pixels) over a drawn beat.
  function stringAt(beatBounds, y) {
    const lines = tabLines(beatBounds);
    const row = Math.round((y - lines.top) / lines.spacing);
    return Math.min(lines.strings, Math.max(1, lines.strings - row));
  }

  function beatBoundsOf(beat) {
    const lookup = api.boundsLookup;
    return (lookup && beat && lookup.findBeat(beat)) || null;
  }

  // ---- the caret and the selected beats, drawn over the tab ----

  function addBox(className, x, y, w, h) {
    const box = document.createElement('div');
    box.className = className;
    box.style.left = x + 'px';
    box.style.top = y + 'px';
    box.style.width = w + 'px';
    box.style.height = h + 'px';
    layer.appendChild(box);
    return box;
  }

  // A column over a beat, from the top line to the bottom line.
  function column(className, beatBounds, lines) {
    const r = beatBounds.realBounds;
    const top = lines.top - lines.spacing / 2;
    return addBox(className, r.x, top, r.w, lines.spacing * lines.strings);
  }

  let shownCaret = null;

  function drawCaret() {
    layer.replaceChildren();
    shownCaret = null;
    const caret = editor.caret();
    if (!editor.isEditing() || !caret) return;
    for (const beat of editor.selectedBeats()) {
      const drawn = beatBoundsOf(beat);
      if (drawn) column('editor-range', drawn, tabLines(drawn));
    }
    const drawn = beatBoundsOf(editor.caretBeat());
    if (!drawn) return;
    const lines = tabLines(drawn);
    column('editor-beat', drawn, lines);
    const size = lines.spacing * 1.2;
    const x = drawn.onNotesX;
    const y = lineOf(lines, caret.string);
    shownCaret = addBox('editor-caret', x - size / 2, y - size / 2, size, size);
    keepInView(shownCaret);
  }

  // Scrolls the page so the caret stays on screen as it moves.
  function keepInView(box) {
    const rect = box.getBoundingClientRect();
    const margin = 48;
    if (rect.top < margin || rect.bottom > window.innerHeight - margin)
      window.scrollTo({ top: Math.max(0, window.scrollY + rect.top - window.innerHeight / 3), behavior: 'auto' });
  }

  // ---- redrawing after a change ----

  let redrawQueued = false;

  // The tab is drawn again and its times rebuilt once the messages of a change are out; changes made
  // in one go (keys held down) share one redraw.
  function redrawSoon() {
    if (redrawQueued) return;
    redrawQueued = true;
    setTimeout(() => {
      redrawQueued = false;
      if (!host.score) return;
      api.loadMidiForScore();
      host.refreshTimes();
      api.render();
    }, 0);
  }

  const editor = HarmoladeEditorCore.create({
    alphaTab,
    settings: () => api.settings,
    score: () => host.score,
    shownTracks: () => (api.tracks || []).map((track) => track.index),
    timing: () => (host.score ? { lookup: api.tickCache, tickToSeconds: host.clock.tickToSeconds, positionMs: host.clock.positionMs() } : null),
    post: host.post,
    changed: redrawSoon,
    caretMoved: drawCaret,
    now: () => performance.now(),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (timer) => clearTimeout(timer),
    log: (error) => console.error(error),
  });

  // ---- clicks while notes are fixed ----

  // alphaTab reports the beat and the note; the string of a click between notes comes from its height.
  let pointerY = null;
  tabElement.addEventListener('mousedown', (event) => {
    pointerY = event.clientY - tabElement.getBoundingClientRect().top;
  }, true);

  host.hooks.onClick = ({ beat, note }) => {
    let string = note ? note.string : null;
    if (string === null && pointerY !== null && beat.voice.bar.staff.isStringed) {
      const drawn = beatBoundsOf(beat);
      if (drawn) string = stringAt(drawn, pointerY);
    }
    editor.click(beat, string);
  };

  host.hooks.onRendered = () => {
    editor.rendered();
    drawCaret();
  };

  window.HarmoladeEditor = Object.freeze(Object.assign({}, editor.commands));
})();
