// The note editor's logic over an alphaTab score, with no drawing: the caret, every editing command,
// the undo history, the keys and the messages the editor posts. The page wraps it (editor-page.js);
// Node tests run it against scores that alphaTab reads without a browser.
//
// The caret stands on a beat of the first voice of a track's first staff and on one of its strings,
// counted as alphaTab counts them: 1 is the lowest-pitched string. Times are tab seconds; ticks are
// 960 to a quarter note.
var HarmoladeEditorCore = (function () {
  'use strict';

  const TECHNIQUES = ['hammer', 'slide', 'bend', 'vibrato', 'palm', 'ring', 'dead', 'ghost', 'tie', 'harmonic'];
  const TECHNIQUE_KEYS = { h: 'hammer', s: 'slide', b: 'bend', v: 'vibrato', p: 'palm', i: 'ring', x: 'dead', o: 'ghost', l: 'tie', y: 'harmonic' };
  const NOTE_VALUES = [1, 2, 4, 8, 16, 32];
  const MAX_FRET = 24;
  // How many bars alphaTab looks across for the note a tie, hammer-on or slide joins.
  const SAME_LINE_BARS = 3;
  const DEFAULTS = {
    exportDelayMs: 1500, // quiet time before the edited file is written
    digitWindowMs: 800, // a second digit within this time makes a two-digit fret
    historyLimit: 500,
    stepEpsilon: 0.0005, // seconds: a beat at the play position is not the next one
  };

  // Thrown by a command that cannot apply: the score is put back and "editorError" posted.
  class Refusal extends Error {}
  function refuse(why) {
    throw new Refusal(why);
  }

  const isInt = (value) => Number.isInteger(value);
  const isBool = (value) => value === true || value === false;

  // Whether a track has a tab the editor can work on: a stringed, non-percussion staff with two strings or more.
  function hasTab(track) {
    const staff = track && track.staves[0];
    return !!staff && !track.isPercussion && staff.isStringed && staff.tuning.length >= 2;
  }

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  // ---- what a snapshot keeps: the fields the editor changes, and the beats and notes themselves ----
  // Links between notes (ties, hammer-ons, slides) are derived again from these by alphaTab's finish.

  const NOTE_FIELDS = ['fret', 'isTieDestination', 'isHammerPullOrigin', 'slideOutType', 'bendType', 'maxBendPoint',
    'vibrato', 'isPalmMute', 'isLetRing', 'isDead', 'isGhost', 'harmonicType', 'harmonicValue'];
  const BEAT_FIELDS = ['duration', 'dots', 'isEmpty', 'isLetRing', 'isPalmMute', 'tupletNumerator', 'tupletDenominator'];

  function copyFields(from, fields) {
    const copy = {};
    for (const field of fields) copy[field] = from[field];
    return copy;
  }

  function snapshotVoice(voice) {
    return {
      voice,
      beats: voice.beats.map((beat) => ({
        beat,
        fields: copyFields(beat, BEAT_FIELDS),
        notes: beat.notes.map((note) => ({
          note,
          fields: copyFields(note, NOTE_FIELDS),
          bendPoints: note.bendPoints ? note.bendPoints.slice() : null,
        })),
      })),
    };
  }

  function restoreVoice(snapshot) {
    const voice = snapshot.voice;
    voice.beats = snapshot.beats.map((saved) => saved.beat);
    for (const saved of snapshot.beats) {
      const beat = saved.beat;
      Object.assign(beat, saved.fields);
      beat.voice = voice;
      beat.notes = [];
      beat.noteStringLookup.clear();
      for (const savedNote of saved.notes) {
        Object.assign(savedNote.note, savedNote.fields);
        savedNote.note.bendPoints = savedNote.bendPoints ? savedNote.bendPoints.slice() : null;
        beat.addNote(savedNote.note);
      }
    }
  }

  // Clears what alphaTab's finish derives from one staff's notes, so that it derives it afresh: links
  // that name removed or changed notes would otherwise survive (a tie keeps its old origin).
  function clearDerived(staff) {
    let last = null;
    for (const bar of staff.bars) {
      for (const voice of bar.voices) {
        for (const beat of voice.beats) {
          beat.previousBeat = null;
          beat.nextBeat = null;
          beat.tupletGroup = null;
          beat.effectSlurOrigin = null;
          beat.effectSlurDestination = null;
          beat.isEffectSlurOrigin = false;
          beat.noteValueLookup.clear();
          for (const note of beat.notes) {
            note.tieOrigin = null;
            note.tieDestination = null;
            note.hammerPullOrigin = null;
            note.hammerPullDestination = null;
            note.slideTarget = null;
            note.slideOrigin = null;
            note.letRingDestination = null;
            note.palmMuteDestination = null;
            note.bendOrigin = null;
            note.isContinuedBend = false;
            note.hasEffectSlur = false;
            note.isEffectSlurOrigin = false;
            note.effectSlurOrigin = null;
            note.effectSlurDestination = null;
            note.effectSlur = null;
          }
          last = beat;
        }
      }
    }
    return last;
  }

  // The next note on the same string after a note, within the few bars alphaTab looks ahead.
  function nextOnString(note) {
    const bar = note.beat.voice.bar.index;
    for (let beat = note.beat.nextBeat; beat && beat.voice.bar.index <= bar + SAME_LINE_BARS; beat = beat.nextBeat) {
      const next = beat.getNoteOnString(note.string);
      if (next) return next;
    }
    return null;
  }

  function create(givenEnv) {
    const env = Object.assign({}, DEFAULTS, givenEnv);
    const M = env.alphaTab.model;

    let score = null;
    let editing = false;
    // {track, bar, beat, string}, or null when the track has no tab.
    let caret = null;
    // The other end of a Shift-selected run of beats: {bar, beat}, or null.
    let anchor = null;
    // Play position (ms) the caret's time is chosen near, when its bar is played more than once.
    let referenceMs = 0;
    let undoStack = [];
    let redoStack = [];
    let exportTimer = null;
    let lastDigit = null;
    // Notes a beat had before "toggleRest" cleared it, so the same toggle brings them back.
    let clearedNotes = new WeakMap();

    const post = (body) => env.post(body);

    // ---- the score the editor works on ----

    function reset() {
      caret = null;
      anchor = null;
      undoStack = [];
      redoStack = [];
      lastDigit = null;
      clearedNotes = new WeakMap();
      cancelExport();
    }

    // Follows the page's score: a new tab starts a new history, and an edit not yet written is dropped
    // (it belonged to the tab that was replaced).
    function syncScore() {
      const current = env.score() || null;
      if (current === score) return false;
      score = current;
      reset();
      return true;
    }

    function settings() {
      return env.settings();
    }

    function staffOf(position) {
      const track = score && score.tracks[position.track];
      return track ? track.staves[0] : null;
    }

    function voiceAt(bar) {
      const staff = staffOf(caret);
      const b = staff && staff.bars[bar];
      return b ? b.voices[0] : null;
    }

    function beatAt(position) {
      const voice = voiceAt(position.bar);
      return (voice && voice.beats[position.beat]) || null;
    }

    function caretBeat() {
      return caret ? beatAt(caret) : null;
    }

    // ---- times ----

    function timing() {
      const t = env.timing && env.timing();
      return t && t.lookup && t.lookup.masterBars ? t : null;
    }

    // The tab time of a beat: the pass of its bar nearest the reference position.
    function beatSeconds(barIndex, tickInBar) {
      const t = timing();
      if (!t) return null;
      let best = null;
      for (const played of t.lookup.masterBars) {
        if (played.masterBar.index !== barIndex) continue;
        const seconds = t.tickToSeconds(played.start + tickInBar);
        if (best === null || Math.abs(seconds * 1000 - referenceMs) < Math.abs(best * 1000 - referenceMs)) best = seconds;
      }
      return best;
    }

    // The beat of the first voice sounding at a time: the played bar it falls in, and the last beat
    // started by then.
    function positionAtTime(trackIndex, seconds) {
      const staff = score.tracks[trackIndex].staves[0];
      const t = timing();
      let played = null;
      if (t) {
        for (const p of t.lookup.masterBars) {
          if (t.tickToSeconds(p.start) > seconds + env.stepEpsilon) break;
          played = p;
        }
      }
      const bar = (played && staff.bars[played.masterBar.index]) || staff.bars[0];
      if (!bar) return { bar: 0, beat: 0 };
      let beat = 0;
      bar.voices[0].beats.forEach((b, i) => {
        if (played && t.tickToSeconds(played.start + b.playbackStart) <= seconds + env.stepEpsilon) beat = i;
      });
      return { bar: bar.index, beat };
    }

    // ---- moving along the first voice, bar after bar ----

    function beatCount(bar) {
      const voice = voiceAt(bar);
      return voice ? voice.beats.length : 0;
    }

    function barCount() {
      const staff = staffOf(caret);
      return staff ? staff.bars.length : 0;
    }

    function step(position, direction) {
      let { bar, beat } = position;
      beat += direction;
      while (beat < 0 || beat >= beatCount(bar)) {
        bar += direction;
        if (bar < 0 || bar >= barCount()) return null;
        beat = direction > 0 ? 0 : beatCount(bar) - 1;
      }
      return { bar, beat };
    }

    const before = (a, b) => a.bar < b.bar || (a.bar === b.bar && a.beat < b.beat);

    // The beats of the selected run, in order (the caret's beat alone without a run).
    function selectedBeats() {
      if (!caret) return [];
      if (!anchor) {
        const beat = caretBeat();
        return beat ? [beat] : [];
      }
      const from = before(anchor, caret) ? anchor : caret;
      const to = before(anchor, caret) ? caret : anchor;
      const beats = [];
      for (let p = { bar: from.bar, beat: from.beat }; p; p = step(p, 1)) {
        const beat = beatAt(p);
        if (beat) beats.push(beat);
        if (p.bar === to.bar && p.beat === to.beat) break;
      }
      return beats;
    }

    // ---- the caret message ----

    function beatNotes(beat) {
      return beat ? beat.notes.map((note) => ({ string: note.string, fret: note.fret, pitch: note.realValue })) : [];
    }

    function techniquesOf(note) {
      return {
        hammer: note.isHammerPullOrigin,
        slide: note.slideOutType !== M.SlideOutType.None,
        bend: note.hasBend,
        vibrato: note.vibrato !== M.VibratoType.None,
        palm: note.isPalmMute,
        ring: note.isLetRing,
        dead: note.isDead,
        ghost: note.isGhost,
        tie: note.isTieDestination,
        harmonic: note.harmonicType !== M.HarmonicType.None,
      };
    }

    function noTechniques() {
      const none = {};
      for (const name of TECHNIQUES) none[name] = false;
      return none;
    }

    // The caret's note's techniques; without one, those every note of the selected run has.
    function caretTechniques(beat) {
      const note = beat && beat.getNoteOnString(caret.string);
      if (note) return techniquesOf(note);
      const notes = anchor ? selectedBeats().flatMap((b) => b.notes) : [];
      const result = noTechniques();
      if (!notes.length) return result;
      for (const name of TECHNIQUES) result[name] = notes.every((n) => techniquesOf(n)[name]);
      return result;
    }

    function caretRecord() {
      const staff = staffOf(caret);
      const bar = staff.bars[caret.bar];
      const voice = bar.voices[0];
      const beat = voice.beats[caret.beat] || null;
      const note = beat ? beat.getNoteOnString(caret.string) : null;
      const record = {
        bar: caret.bar,
        beat: caret.beat,
        beats: voice.beats.length,
        string: caret.string,
        strings: staff.tuning.length,
        tuning: Array.from(staff.tuning),
      };
      if (note) {
        record.fret = note.fret;
        record.pitch = note.realValue;
      }
      record.notes = beatNotes(beat);
      record.before = beatNotes(beat && beat.previousBeat);
      record.after = beatNotes(beat && beat.nextBeat);
      record.duration = beat ? beat.duration : 4;
      record.dots = beat ? beat.dots : 0;
      record.rest = beat ? beat.isRest : true;
      record.techniques = caretTechniques(beat);
      const seconds = beatSeconds(caret.bar, beat ? beat.playbackStart : 0);
      if (seconds !== null) {
        record.time = seconds;
        referenceMs = seconds * 1000;
      }
      record.range = anchor ? selectedBeats().length : 0;
      record.barFill = bar.calculateDuration() - bar.masterBar.calculateDuration();
      return record;
    }

    function caretMessage() {
      const message = { type: 'caret', canUndo: undoStack.length > 0, canRedo: redoStack.length > 0 };
      if (caret && staffOf(caret)) message.caret = caretRecord();
      return message;
    }

    function postCaret() {
      post(caretMessage());
      if (env.caretMoved) env.caretMoved();
    }

    // ---- placing the caret ----

    // The string the caret takes on a beat: the top note's, else the one it was on, else the top line.
    function stringOn(beat, staff, previous) {
      if (beat && beat.notes.length) return Math.max(...beat.notes.map((n) => n.string));
      const strings = staff.tuning.length;
      return previous >= 1 && previous <= strings ? previous : strings;
    }

    function placeCaret(trackIndex, seconds) {
      anchor = null;
      lastDigit = null;
      const track = score && score.tracks[trackIndex];
      if (!hasTab(track)) {
        caret = null;
        return;
      }
      const staff = track.staves[0];
      referenceMs = seconds * 1000;
      const at = positionAtTime(trackIndex, seconds);
      const previous = caret && caret.track === trackIndex ? caret.string : 0;
      caret = { track: trackIndex, bar: at.bar, beat: at.beat, string: 1 };
      caret.string = stringOn(beatAt(caret), staff, previous);
    }

    function shownTrack() {
      const shown = env.shownTracks ? env.shownTracks() : [0];
      return shown.length ? shown[0] : 0;
    }

    function positionSeconds() {
      const t = timing();
      return t && typeof t.positionMs === 'number' ? t.positionMs / 1000 : 0;
    }

    // ---- the edited file ----

    function cancelExport() {
      if (exportTimer !== null) env.clearTimer(exportTimer);
      exportTimer = null;
    }

    function scheduleExport() {
      cancelExport();
      const scoreAtEdit = score;
      exportTimer = env.setTimer(() => {
        exportTimer = null;
        if (env.score() === scoreAtEdit) writeEdited();
      }, env.exportDelayMs);
    }

    function writeEdited() {
      let bytes;
      try {
        bytes = new env.alphaTab.exporter.Gp7Exporter().export(score, settings());
      } catch (e) {
        post({ type: 'notice', message: "The changed tab couldn't be written." });
        return;
      }
      post({ type: 'edited', base64: toBase64(bytes) });
    }

    function flushExport() {
      if (exportTimer === null) return;
      cancelExport();
      if (score && env.score() === score) writeEdited();
    }

    // ---- applying a change ----

    // Finishes the tracks of changed staves again, as alphaTab's Score.finish does for every track.
    function refinish(staffs) {
      const shared = new Map();
      const tracks = new Set();
      for (const staff of staffs) {
        clearDerived(staff);
        tracks.add(staff.track);
      }
      for (const track of tracks) track.finish(settings(), shared);
      for (const masterBar of score.masterBars) masterBar.finish(shared);
    }

    // Runs a change of the score as one step of the history. `change(touch)` calls touch(voice) before it
    // alters a voice, returns false when there was nothing to change, and throws a Refusal when it cannot
    // apply; `holds()` checks, after alphaTab has finished the score, that the change took.
    function edit(change, holds) {
      const touched = new Map();
      const touch = (voice) => {
        if (!touched.has(voice)) touched.set(voice, snapshotVoice(voice));
      };
      const caretBefore = Object.assign({}, caret);
      const anchorBefore = anchor && Object.assign({}, anchor);
      const staffs = () => new Set([...touched.keys()].map((voice) => voice.bar.staff));
      let changed;
      try {
        changed = change(touch);
        if (changed !== false) {
          // alphaTab's finish drops a hammer-on or slide that has lost the note it leads to, a few bars
          // back: those voices are part of the step too.
          for (const voice of [...touched.keys()]) {
            const bars = voice.bar.staff.bars;
            for (let b = Math.max(0, voice.bar.index - SAME_LINE_BARS); b < voice.bar.index; b++) {
              const earlier = bars[b].voices[voice.index];
              if (earlier) touch(earlier);
            }
          }
          refinish(staffs());
          if (holds && !holds()) refuse('the change did not take');
        }
      } catch (e) {
        for (const snapshot of touched.values()) restoreVoice(snapshot);
        if (touched.size) refinish(staffs());
        caret = caretBefore;
        anchor = anchorBefore;
        if (!(e instanceof Refusal) && env.log) env.log(e);
        post({ type: 'editorError' });
        return false;
      }
      if (changed === false) {
        postCaret();
        return true;
      }
      // One step of the history: the touched voices, the caret and the run before and after.
      const entry = {
        before: { voices: [...touched.values()], caret: caretBefore, anchor: anchorBefore },
        after: { voices: [...touched.keys()].map(snapshotVoice), caret: Object.assign({}, caret), anchor: anchor && Object.assign({}, anchor) },
      };
      undoStack.push(entry);
      if (undoStack.length > env.historyLimit) undoStack.shift();
      redoStack = [];
      afterChange();
      return true;
    }

    function afterChange() {
      postCaret();
      if (env.changed) env.changed();
      scheduleExport();
    }

    // The command needs the editor on a tab, with its caret on a beat.
    function needCaret() {
      syncScore();
      if (!editing || !caret || !staffOf(caret)) refuse('no caret');
      if (!caretBeat()) refuse('no beat');
      return caretBeat();
    }

    // A tie into a note that goes away ends there; alphaTab would otherwise tie it to an older note.
    function untieFrom(note, touch) {
      const destination = note.tieDestination;
      if (destination) {
        touch(destination.beat.voice);
        destination.isTieDestination = false;
      }
    }

    function removeNote(beat, note, touch) {
      untieFrom(note, touch);
      beat.removeNote(note);
    }

    function refreshBeatFlags(beat) {
      beat.isLetRing = beat.notes.some((n) => n.isLetRing);
      beat.isPalmMute = beat.notes.some((n) => n.isPalmMute);
    }

    // ---- the commands ----

    function run(command) {
      try {
        command();
      } catch (e) {
        if (!(e instanceof Refusal) && env.log) env.log(e);
        post({ type: 'editorError' });
      }
    }

    function setMode(on, time) {
      syncScore();
      if (on === true) {
        const seconds = typeof time === 'number' && isFinite(time) ? Math.max(0, time) : positionSeconds();
        editing = true;
        if (score) placeCaret(caret && shownTracksInclude(caret.track) ? caret.track : shownTrack(), seconds);
        postCaret();
      } else if (on === false) {
        editing = false;
        anchor = null;
        lastDigit = null;
        flushExport();
        if (env.caretMoved) env.caretMoved();
      } else {
        post({ type: 'editorError' });
      }
    }

    function shownTracksInclude(track) {
      return !env.shownTracks || env.shownTracks().includes(track);
    }

    function moveToString(string) {
      run(() => {
        needCaret();
        if (!isInt(string) || string < 1 || string > staffOf(caret).tuning.length) refuse('no such string');
        caret.string = string;
        lastDigit = null;
        postCaret();
      });
    }

    function checkFret(string, fret) {
      if (!isInt(string) || string < 1 || string > staffOf(caret).tuning.length) refuse('no such string');
      if (!isInt(fret) || fret < 0 || fret > MAX_FRET) refuse('no such fret');
    }

    function putFret(string, fret) {
      const beat = caretBeat();
      const ok = edit((touch) => {
        let note = beat.getNoteOnString(string);
        caret.string = string;
        if (note && note.fret === fret && !note.isTieDestination) return false;
        touch(beat.voice);
        if (!note) {
          note = new M.Note();
          note.string = string;
          beat.isEmpty = false;
          beat.addNote(note);
        }
        // A fret typed on a tied note starts a note of its own.
        note.isTieDestination = false;
        note.fret = fret;
        if (note.harmonicType === M.HarmonicType.Natural) note.harmonicValue = fret;
        return true;
      });
      const note = beat.getNoteOnString(string);
      if (ok && note) post({ type: 'audition', pitch: note.realValue });
      return ok;
    }

    function setFret(string, fret) {
      run(() => {
        needCaret();
        checkFret(string, fret);
        lastDigit = null;
        putFret(string, fret);
      });
    }

    function deleteNotes() {
      run(() => {
        const beat = needCaret();
        lastDigit = null;
        const beats = anchor ? selectedBeats() : [beat];
        edit((touch) => {
          const doomed = beats.flatMap((b) => (anchor ? b.notes.slice() : [b.getNoteOnString(caret.string)].filter(Boolean)));
          if (!doomed.length) return false;
          for (const note of doomed) {
            touch(note.beat.voice);
            removeNote(note.beat, note, touch);
          }
          return true;
        });
      });
    }

    function setDuration(value) {
      run(() => {
        needCaret();
        if (!NOTE_VALUES.includes(value)) refuse('no such note value');
        const beats = selectedBeats();
        edit((touch) => {
          const changing = beats.filter((b) => b.duration !== value);
          if (!changing.length) return false;
          for (const beat of changing) {
            touch(beat.voice);
            beat.duration = value;
          }
          return true;
        });
      });
    }

    // Sets or clears one technique on a note.
    function applyTechnique(name, note, on) {
      switch (name) {
        case 'hammer':
          note.isHammerPullOrigin = on;
          break;
        case 'slide':
          // A slide into the next note on the string; with none, a slide out and down.
          note.slideOutType = !on ? M.SlideOutType.None : nextOnString(note) ? M.SlideOutType.Shift : M.SlideOutType.OutDown;
          break;
        case 'bend':
          note.bendPoints = null;
          note.maxBendPoint = null;
          note.bendType = M.BendType.None;
          if (on) {
            // A full-step bend (values in quarter tones).
            note.addBendPoint(new M.BendPoint(0, 0));
            note.addBendPoint(new M.BendPoint(M.BendPoint.MaxPosition, 4));
          }
          break;
        case 'vibrato':
          note.vibrato = on ? M.VibratoType.Slight : M.VibratoType.None;
          break;
        case 'palm':
          note.isPalmMute = on;
          refreshBeatFlags(note.beat);
          break;
        case 'ring':
          note.isLetRing = on;
          refreshBeatFlags(note.beat);
          break;
        case 'dead':
          note.isDead = on;
          break;
        case 'ghost':
          note.isGhost = on;
          break;
        case 'tie':
          note.isTieDestination = on;
          break;
        case 'harmonic':
          note.harmonicType = on ? M.HarmonicType.Natural : M.HarmonicType.None;
          note.harmonicValue = on ? note.fret : 0;
          break;
      }
    }

    function toggle(name) {
      run(() => {
        const beat = needCaret();
        if (!TECHNIQUES.includes(name)) refuse('no such technique');
        const own = beat.getNoteOnString(caret.string);
        const notes = own ? [own] : anchor ? selectedBeats().flatMap((b) => b.notes) : [];
        if (!notes.length) refuse('no note');
        const on = !notes.every((note) => techniquesOf(note)[name]);
        edit(
          (touch) => {
            for (const note of notes) {
              touch(note.beat.voice);
              applyTechnique(name, note, on);
            }
            return true;
          },
          // A hammer-on or tie with no note to join is dropped by alphaTab: then it did not apply.
          () => !on || notes.some((note) => techniquesOf(note)[name]),
        );
      });
    }

    // A new rest after the caret's beat; the two share the caret's beat's value, so a half becomes two quarters.
    function insertBeat() {
      run(() => {
        const beat = needCaret();
        lastDigit = null;
        edit((touch) => {
          touch(beat.voice);
          const added = new M.Beat();
          const divisor = beat.duration;
          const halved = NOTE_VALUES.includes(divisor) && divisor < 32 ? divisor * 2 : divisor;
          beat.duration = halved;
          added.duration = halved;
          added.dots = beat.dots;
          added.tupletNumerator = beat.tupletNumerator;
          added.tupletDenominator = beat.tupletDenominator;
          beat.voice.insertBeat(beat, added);
          anchor = null;
          caret.beat = caret.beat + 1;
          return true;
        });
      });
    }

    function deleteBeat() {
      run(() => {
        needCaret();
        lastDigit = null;
        const beats = selectedBeats();
        const perVoice = new Map();
        for (const beat of beats) perVoice.set(beat.voice, (perVoice.get(beat.voice) || 0) + 1);
        for (const [voice, count] of perVoice) if (voice.beats.length - count < 1) refuse("a bar's only beat");
        const first = anchor && before(anchor, caret) ? anchor : caret;
        edit((touch) => {
          for (const beat of beats) {
            touch(beat.voice);
            for (const note of beat.notes) untieFrom(note, touch);
            beat.voice.beats.splice(beat.voice.beats.indexOf(beat), 1);
          }
          anchor = null;
          caret.bar = first.bar;
          caret.beat = Math.min(first.beat, beatCount(first.bar) - 1);
          return true;
        });
      });
    }

    function toggleDot() {
      run(() => {
        needCaret();
        lastDigit = null;
        const beats = selectedBeats();
        const dots = beats.every((b) => b.dots > 0) ? 0 : 1;
        edit((touch) => {
          for (const beat of beats) {
            touch(beat.voice);
            beat.dots = dots;
          }
          return true;
        });
      });
    }

    // Clears the beats; a beat this cleared gets its notes back on the next toggle.
    function toggleRest() {
      run(() => {
        needCaret();
        lastDigit = null;
        const beats = selectedBeats();
        const clearing = beats.some((b) => b.notes.length > 0);
        edit((touch) => {
          let changed = false;
          for (const beat of beats) {
            if (clearing) {
              if (!beat.notes.length) continue;
              touch(beat.voice);
              const notes = beat.notes.slice();
              for (const note of notes) removeNote(beat, note, touch);
              clearedNotes.set(beat, notes);
              changed = true;
            } else if (clearedNotes.has(beat)) {
              touch(beat.voice);
              beat.isEmpty = false;
              for (const note of clearedNotes.get(beat)) if (!beat.getNoteOnString(note.string)) beat.addNote(note);
              clearedNotes.delete(beat);
              changed = true;
            }
          }
          return changed;
        });
      });
    }

    // Takes the score to one side of a step of the history.
    function travel(side) {
      for (const snapshot of side.voices) restoreVoice(snapshot);
      refinish(new Set(side.voices.map((snapshot) => snapshot.voice.bar.staff)));
      caret = Object.assign({}, side.caret);
      anchor = side.anchor && Object.assign({}, side.anchor);
    }

    // Moves the last step of one stack to the other, putting the score on its `side`.
    function replay(from, to, side) {
      run(() => {
        needCaret();
        lastDigit = null;
        const entry = from.pop();
        if (!entry) {
          postCaret();
          return;
        }
        travel(entry[side]);
        to.push(entry);
        afterChange();
      });
    }

    const undo = () => replay(undoStack, redoStack, 'before');
    const redo = () => replay(redoStack, undoStack, 'after');

    // ---- stepping through the tab while notes are not being fixed ----

    function sounds(beat) {
      return beat.notes.some((note) => !note.isTieDestination);
    }

    // From a play position, the next (1) or previous (−1) beat of the shown track's first voice in
    // played order, repeats included; "stepTo" carries its time and the pitches it holds. With `alt`
    // only beats that strike a note count, so rests and held ties are stepped over.
    function stepBeat(time, count, alt) {
      syncScore();
      if (typeof time !== 'number' || !isFinite(time) || (count !== 1 && count !== -1) || !isBool(alt) || !score) {
        post({ type: 'editorError' });
        return;
      }
      const trackIndex = editing && caret ? caret.track : shownTrack();
      const track = score.tracks[trackIndex];
      const t = timing();
      if (!track || !t) return;
      const staff = track.staves[0];
      let found = null;
      for (const played of t.lookup.masterBars) {
        const bar = staff.bars[played.masterBar.index];
        if (!bar) continue;
        for (const beat of bar.voices[0].beats) {
          if (beat.graceType !== M.GraceType.None || (alt && !sounds(beat))) continue;
          const seconds = t.tickToSeconds(played.start + beat.playbackStart);
          if (count > 0 && seconds > time + env.stepEpsilon) {
            found = { seconds, beat };
            break;
          }
          if (count < 0 && seconds < time - env.stepEpsilon) found = { seconds, beat };
        }
        if (count > 0 && found) break;
      }
      if (!found) return;
      const pitches = track.isPercussion ? [] : found.beat.notes.filter((n) => !n.isDead).map((n) => n.realValue);
      post({ type: 'stepTo', time: found.seconds, pitches });
    }

    // ---- clicks and keys ----

    // A click on a beat while editing puts the caret there, on the clicked note's string or `string`.
    function click(beat, string) {
      syncScore();
      if (!editing || !score || !beat) return;
      const staff = beat.voice.bar.staff;
      const trackIndex = staff.track.index;
      if (!hasTab(staff.track) || staff.index !== 0) return;
      const bar = beat.voice.bar;
      // Other voices: the first voice's beat sounding at that moment.
      let index = beat.index;
      if (beat.voice.index !== 0) {
        index = 0;
        bar.voices[0].beats.forEach((b, i) => {
          if (b.playbackStart <= beat.playbackStart) index = i;
        });
      }
      const strings = staff.tuning.length;
      const previous = caret && caret.track === trackIndex ? caret.string : strings;
      caret = { track: trackIndex, bar: bar.index, beat: index, string: isInt(string) && string >= 1 && string <= strings ? string : previous };
      anchor = null;
      lastDigit = null;
      postCaret();
    }

    function moveCaret(to, extend) {
      if (!to) return;
      if (extend && !anchor) anchor = { bar: caret.bar, beat: caret.beat };
      if (!extend) anchor = null;
      caret.bar = to.bar;
      caret.beat = to.beat;
      lastDigit = null;
      postCaret();
    }

    function barStart(bar) {
      for (let b = bar; b < barCount(); b++) if (beatCount(b) > 0) return { bar: b, beat: 0 };
      return null;
    }

    function barEnd(bar) {
      for (let b = bar; b >= 0; b--) if (beatCount(b) > 0) return { bar: b, beat: beatCount(b) - 1 };
      return null;
    }

    function arrow(direction, byBar, extend) {
      const here = { bar: caret.bar, beat: caret.beat };
      if (!byBar) return moveCaret(step(here, direction), extend);
      if (direction > 0) return moveCaret(here.bar + 1 < barCount() ? barStart(here.bar + 1) : null, extend);
      // Ctrl+Left: to the start of this bar, or of the bar before when already there.
      if (here.beat > 0) return moveCaret({ bar: here.bar, beat: 0 }, extend);
      const previous = here.bar > 0 ? barEnd(here.bar - 1) : null;
      return moveCaret(previous && { bar: previous.bar, beat: 0 }, extend);
    }

    function moveString(direction) {
      const strings = staffOf(caret).tuning.length;
      caret.string = Math.min(strings, Math.max(1, caret.string + direction));
      lastDigit = null;
      postCaret();
    }

    // A digit sets the caret's fret; a second digit soon after on the same note makes a two-digit fret,
    // and both are one step of the history.
    function digit(value) {
      const now = env.now();
      const here = caretBeat();
      const last = lastDigit;
      lastDigit = null;
      const joined = last && last.beat === here && last.string === caret.string && now - last.at <= env.digitWindowMs ? last.value * 10 + value : null;
      if (joined !== null && joined <= MAX_FRET) {
        const depth = undoStack.length;
        putFret(caret.string, joined);
        if (last.entry && undoStack.length === depth + 1 && undoStack[depth - 1] === last.entry) {
          const second = undoStack.pop();
          last.entry.after = second.after;
        }
        return;
      }
      const depth = undoStack.length;
      putFret(caret.string, value);
      const entry = undoStack.length > depth ? undoStack[undoStack.length - 1] : null;
      lastDigit = { beat: here, string: caret.string, value, at: now, entry };
    }

    function stepDuration(longer) {
      const beat = caretBeat();
      if (!beat) return post({ type: 'editorError' });
      const at = NOTE_VALUES.indexOf(beat.duration);
      const index = at < 0 ? (beat.duration < 1 ? 0 : NOTE_VALUES.length - 1) : at + (longer ? -1 : 1);
      if (index < 0 || index >= NOTE_VALUES.length) return;
      setDuration(NOTE_VALUES[index]);
    }

    // A key pressed while notes are fixed; true when the editor used it. `mod` is Ctrl (or Command).
    function key(name, mod, shift, alt, ctrlOnly) {
      if (typeof name !== 'string') return false;
      mod = mod === true;
      shift = shift === true;
      syncScore();
      if (!editing || !caret || !staffOf(caret)) return false;
      const lower = name.toLowerCase();
      if (mod) {
        lastDigit = null;
        switch (lower) {
          case 'z':
            shift ? redo() : undo();
            return true;
          case 'y':
            redo();
            return true;
          case 'arrowleft':
          case 'arrowright':
            arrow(lower === 'arrowleft' ? -1 : 1, true, shift);
            return true;
          case 'home':
            moveCaret(barStart(0), shift);
            return true;
          case 'end':
            moveCaret(barEnd(barCount() - 1), shift);
            return true;
          case 'insert':
          case '+':
          case '=':
            insertBeat();
            return true;
          default:
            return false;
        }
      }
      if (/^[0-9]$/.test(name)) {
        run(() => {
          needCaret();
          digit(Number(name));
        });
        return true;
      }
      lastDigit = null;
      switch (name) {
        case 'ArrowLeft':
        case 'ArrowRight':
          arrow(name === 'ArrowLeft' ? -1 : 1, false, shift);
          return true;
        case 'ArrowUp':
        case 'ArrowDown':
          moveString(name === 'ArrowUp' ? 1 : -1);
          return true;
        case 'Home':
          moveCaret({ bar: caret.bar, beat: 0 }, shift);
          return true;
        case 'End':
          moveCaret({ bar: caret.bar, beat: beatCount(caret.bar) - 1 }, shift);
          return true;
        case 'Enter': {
          const record = caretRecord();
          if (record.time !== undefined) post({ type: 'playFrom', time: record.time });
          return true;
        }
        case 'Insert':
          insertBeat();
          return true;
        case 'Delete':
          shift ? deleteBeat() : deleteNotes();
          return true;
        case 'Backspace':
          deleteNotes();
          return true;
        case '.':
          toggleDot();
          return true;
        case '+':
        case '=':
          stepDuration(true);
          return true;
        case '-':
        case '_':
          stepDuration(false);
          return true;
      }
      if (lower === 'r') {
        toggleRest();
        return true;
      }
      if (Object.prototype.hasOwnProperty.call(TECHNIQUE_KEYS, lower)) {
        toggle(TECHNIQUE_KEYS[lower]);
        return true;
      }
      return false;
    }

    // After every redraw: a new tab, or the caret's track no longer shown, puts the caret back in place.
    function rendered() {
      const replaced = syncScore();
      if (!editing) return;
      if (replaced || (caret && !shownTracksInclude(caret.track)) || (!caret && score && hasTab(score.tracks[shownTrack()]))) {
        const seconds = caret ? referenceMs / 1000 : positionSeconds();
        if (score) placeCaret(shownTrack(), seconds);
        postCaret();
      }
    }

    return {
      // The command protocol.
      commands: {
        setMode,
        moveToString,
        setFret,
        deleteNotes,
        setDuration,
        toggle,
        insertBeat,
        deleteBeat,
        toggleDot,
        toggleRest,
        undo,
        redo,
        stepBeat,
        key,
      },
      click,
      rendered,
      isEditing: () => editing,
      // {track, bar, beat, string} of the caret and the selected beats, for drawing.
      caret: () => (caret ? Object.assign({}, caret) : null),
      selectedBeats: () => (anchor ? selectedBeats() : []),
      caretBeat,
    };
  }

  return { create, hasTab, toBase64, TECHNIQUES, NOTE_VALUES, MAX_FRET };
})();

if (typeof module !== 'undefined') module.exports = HarmoladeEditorCore;
