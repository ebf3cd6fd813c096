// The note editor's logic on scores that alphaTab reads under Node: scripts of editor commands, as the
// application sends them, against the caret message the editor posts after each one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import * as alphaTab from '@coderline/alphatab';

const require = createRequire(import.meta.url);
const logic = require('../../resources/tabplayer/tab-logic.js');
const EditorCore = require('../../resources/score/editor-core.js');

const fixtures = new URL('../fixtures/guitar-pro/', import.meta.url);
const practiceTex = readFileSync(new URL('../../tools/gp-fixtures/practice-song.tex', import.meta.url), 'utf8');

function settings() {
  const s = new alphaTab.Settings();
  s.core.logLevel = alphaTab.LogLevel.None;
  return s;
}

function tickLookup(score, s) {
  const generator = new alphaTab.midi.MidiFileGenerator(
    score, s, new alphaTab.midi.AlphaSynthMidiFileHandler(new alphaTab.midi.MidiFile()));
  generator.generate();
  return generator.tickLookup;
}

const texScore = (tex, s) => alphaTab.importer.ScoreLoader.loadAlphaTex(tex, s);
const fileScore = (name, s) =>
  alphaTab.importer.ScoreLoader.loadScoreFromBytes(new Uint8Array(readFileSync(new URL(name, fixtures))), s);
const gp7 = (score, s) => Buffer.from(new alphaTab.exporter.Gp7Exporter().export(score, s));

// An editor over one score, as the page runs it: the tick lookup is rebuilt after each change, the
// clock and the export timer are in the test's hands, and every posted message is kept.
function editorOn(load, options = {}) {
  const s = settings();
  let score = load(s);
  let lookup = tickLookup(score, s);
  let clock = logic.tabClock(lookup);
  const page = {
    messages: [],
    now: 0,
    timers: new Map(),
    nextTimer: 1,
    positionMs: 0,
    shown: options.shown || [0],
  };
  const env = {
    alphaTab,
    settings: () => s,
    score: () => score,
    shownTracks: () => page.shown,
    timing: () => ({ lookup, tickToSeconds: (tick) => clock.tickToSeconds(tick), positionMs: page.positionMs }),
    post: (body) => page.messages.push(JSON.parse(JSON.stringify(body))),
    changed: () => {
      lookup = tickLookup(score, s);
      clock = logic.tabClock(lookup);
    },
    now: () => page.now,
    setTimer: (fn, ms) => {
      page.timers.set(page.nextTimer, { fn, at: page.now + ms });
      return page.nextTimer++;
    },
    clearTimer: (id) => page.timers.delete(id),
  };
  const editor = EditorCore.create(env);
  // Runs one command as the application writes it: "setFret(1, 5)".
  page.send = (command) => new Function('HarmoladeEditor', `return HarmoladeEditor.${command};`)(editor.commands);
  page.key = (name, flags = {}) => editor.commands.key(name, !!flags.mod, !!flags.shift, !!flags.alt, !!flags.ctrlOnly);
  page.last = (type) => page.messages.filter((m) => m.type === type).at(-1);
  page.caret = () => page.last('caret').caret;
  page.export = () => gp7(score, s);
  page.advance = (ms) => {
    page.now += ms;
    for (const [id, timer] of [...page.timers]) {
      if (timer.at <= page.now) {
        page.timers.delete(id);
        timer.fn();
      }
    }
  };
  page.replaceScore = (next) => {
    score = next(s);
    lookup = tickLookup(score, s);
    clock = logic.tabClock(lookup);
  };
  page.score = () => score;
  page.editor = editor;
  return page;
}

const practice = () => editorOn((s) => texScore(practiceTex, s));

// The fields of `actual` that `expected` names.
function pick(actual, expected) {
  const result = {};
  for (const key of Object.keys(expected)) result[key] = actual === undefined ? undefined : actual[key];
  return result;
}

// Runs [command, expected caret fields] rows; a row's expectation of "editorError" means the command
// posted that and no caret.
function runScript(page, rows) {
  for (const [command, expected] of rows) {
    const before = page.messages.length;
    if (typeof command === 'function') command(page);
    else page.send(command);
    const posted = page.messages.slice(before);
    if (expected === 'editorError') {
      assert.deepEqual(posted.map((m) => m.type), ['editorError'], String(command));
      continue;
    }
    const caret = posted.filter((m) => m.type === 'caret').at(-1);
    assert.ok(caret, `${command} posted a caret`);
    assert.deepEqual(pick(caret.caret, expected), expected, String(command));
  }
}

test('the caret message carries every field, string 1 being the lowest', () => {
  const page = practice();
  page.send('setMode(true, 2.5)');
  // Bar 1, beat 1: fret 3 on the D string (alphaTex string 4 counts from the top).
  assert.deepEqual(page.last('caret'), {
    type: 'caret',
    canUndo: false,
    canRedo: false,
    caret: {
      bar: 1, beat: 1, beats: 3, string: 3, strings: 6, tuning: [64, 59, 55, 50, 45, 40],
      fret: 3, pitch: 53,
      notes: [{ string: 3, fret: 3, pitch: 53 }],
      before: [{ string: 3, fret: 2, pitch: 52 }],
      after: [{ string: 4, fret: 0, pitch: 55 }],
      duration: 4, dots: 0, rest: false,
      techniques: { hammer: false, slide: false, bend: false, vibrato: false, palm: false, ring: false, dead: false, ghost: false, tie: false, harmonic: false },
      time: 2.5, range: 0, barFill: 0,
    },
  });
});

test('the caret lands on the pass of its bar nearest the play position', () => {
  const page = practice();
  runScript(page, [
    ['setMode(true, 9.1)', { bar: 1, beat: 2, time: 9, string: 4 }],
    [(p) => p.key('ArrowLeft'), { bar: 1, beat: 1, time: 8.5 }],
    // Bar 3 is played once, after the repeat; back in bar 2 the second pass is the nearer.
    [(p) => p.key('ArrowRight', { mod: true }), { bar: 2, beat: 0, time: 10 }],
    [(p) => p.key('ArrowRight', { mod: true }), { bar: 3, beat: 0, time: 12 }],
    [(p) => p.key('ArrowLeft'), { bar: 2, beat: 4, time: 11 }],
    ['setMode(true, null)', { bar: 0, beat: 0, time: 0 }],
  ]);
});

test('commands change notes, values and beats, each caret telling what it did', () => {
  const page = practice();
  runScript(page, [
    ['setMode(true, 0.0)', { bar: 0, beat: 0, string: 1, fret: 0, pitch: 40 }],
    // A fret changed, then a second note added on another string.
    ['setFret(1, 5)', { string: 1, fret: 5, pitch: 45, notes: [{ string: 1, fret: 5, pitch: 45 }] }],
    ['setFret(3, 7)', { string: 3, fret: 7, pitch: 57, notes: [{ string: 1, fret: 5, pitch: 45 }, { string: 3, fret: 7, pitch: 57 }] }],
    ['moveToString(2)', { string: 2, fret: undefined, pitch: undefined }],
    // Removing the beat's notes one by one leaves a rest.
    ['moveToString(3)', { fret: 7 }],
    ['deleteNotes()', { fret: undefined, rest: false, notes: [{ string: 1, fret: 5, pitch: 45 }] }],
    ['moveToString(1)', { fret: 5 }],
    ['deleteNotes()', { rest: true, notes: [] }],
    // A note on a rest makes it a beat again.
    ['setFret(6, 12)', { rest: false, string: 6, fret: 12, pitch: 76 }],
    // A dotted quarter in a full 4/4 bar: an eighth too long.
    ['toggleDot()', { dots: 1, barFill: 480 }],
    ['toggleDot()', { dots: 0, barFill: 0 }],
    ['setDuration(8)', { duration: 8, barFill: -480 }],
    ['setDuration(4)', { duration: 4, barFill: 0 }],
    ['toggleRest()', { rest: true, notes: [] }],
    ['toggleRest()', { rest: false, notes: [{ string: 6, fret: 12, pitch: 76 }] }],
  ]);
  const messages = page.messages.map((m) => m.type);
  assert.ok(messages.includes('audition'));
  assert.deepEqual(page.messages.filter((m) => m.type === 'audition').map((m) => m.pitch), [45, 57, 76]);
});

test('insertBeat splits the beat and deleteBeat takes one out', () => {
  const page = practice();
  runScript(page, [
    ['setMode(true, 3.0)', { bar: 1, beat: 2, beats: 3, duration: 2, barFill: 0 }],
    // The half becomes two quarters; the caret moves to the new one, a rest.
    ['insertBeat()', { bar: 1, beat: 3, beats: 4, duration: 4, rest: true, barFill: 0, before: [{ string: 4, fret: 0, pitch: 55 }] }],
    ['setFret(4, 2)', { fret: 2, pitch: 57 }],
    ['deleteBeat()', { bar: 1, beat: 2, beats: 3, duration: 4, barFill: -960 }],
    ['setDuration(2)', { barFill: 0 }],
  ]);
  // A whole-note bar's only beat cannot go; a quarter made of a 32nd stays a 32nd beside it.
  runScript(page, [
    ['setMode(true, 12.0)', { bar: 3, beat: 0, beats: 1, duration: 1 }],
    ['deleteBeat()', 'editorError'],
    ['insertBeat()', { beats: 2, beat: 1, duration: 2, barFill: 0 }],
    ['setDuration(32)', { duration: 32 }],
    ['insertBeat()', { beats: 3, beat: 2, duration: 32 }],
  ]);
});

test('each technique goes on and off the caret note', () => {
  const tex = '\\tempo 120 . \\tuning (E4 B3 G3 D3 A2 E2) 5.3.4 7.3.4 7.3.4 5.3.4 |';
  for (const name of EditorCore.TECHNIQUES) {
    const page = editorOn((s) => texScore(tex, s));
    const start = page.export();
    page.send('setMode(true, 0.5)');
    page.send(`toggle('${name}')`);
    const on = page.caret();
    assert.equal(on.techniques[name], true, name);
    assert.deepEqual(Object.entries(on.techniques).filter(([, v]) => v).map(([k]) => k), [name]);
    // A tie takes the fret of the note it continues.
    assert.equal(on.fret, name === 'tie' ? 5 : 7, name);
    assert.equal(page.export().equals(start), false, name);
    page.send(`toggle('${name}')`);
    assert.equal(page.caret().techniques[name], false, name);
    page.send('undo()');
    page.send('undo()');
    assert.ok(page.export().equals(start), `${name}: undone`);
  }
});

test('a hammer-on or a tie with no note to join does not apply', () => {
  const tex = '\\tuning (E4 B3 G3 D3 A2 E2) 5.3.4 7.2.4 r.2 |';
  const page = editorOn((s) => texScore(tex, s));
  const start = page.export();
  page.send('setMode(true, 0.0)');
  runScript(page, [
    ["toggle('tie')", 'editorError'],
    ["toggle('hammer')", 'editorError'],
    [(p) => p.key('ArrowRight'), { beat: 1, string: 4 }],
    ["toggle('harmonic')", 'editorError'], // no note on that string
  ]);
  assert.ok(page.export().equals(start));
  assert.equal(page.caret().techniques.tie, false);
});

// Notes with every technique, ties across a bar line and a rest.
const effectsTex = `\\tempo 100 . \\tuning (E4 B3 G3 D3 A2 E2)
  3.3{h}.8 5.3.8 7.2{ss}.8 9.2.8 5.3{b (0 4)}.8 5.3{v}.8 (0.1{lr} 0.2{lr}).8 3.6{pm}.8 |
  3.6{pm}.8 x.5.8 3.4{g}.8 12.3{nh}.8 5.1{sl}.8 7.1.8 5.2.4 | -.2.2 r.2 |`;

test('undo back to the start gives the same file, redo the edited one', () => {
  for (const tex of [practiceTex, effectsTex]) {
    const page = editorOn((s) => texScore(tex, s));
    const start = page.export();
    page.send('setMode(true, 0.0)');
    const script = ['setFret(1, 5)', 'setFret(4, 9)', "toggle('palm')", 'toggleDot()', 'insertBeat()', 'setFret(2, 1)',
      "toggle('vibrato')", 'setDuration(32)', 'deleteNotes()', 'setFret(3, 2)', 'toggleRest()',
      // Elsewhere: a beat of another bar deleted, a tie set.
      'setMode(true, 2.0)', 'deleteBeat()', 'setFret(1, 5)', 'insertBeat()', 'setFret(1, 7)', "toggle('tie')",
      'setMode(true, 3.0)', 'deleteNotes()'];
    const exports = [start];
    for (const command of script) {
      page.send(command);
      assert.equal(page.messages.at(-1).type === 'editorError', false, command);
      if (command.startsWith('setMode')) continue;
      exports.push(page.export());
      assert.equal(exports.at(-1).equals(exports.at(-2)), false, `${command} changed the tab`);
    }
    for (let i = exports.length - 2; i >= 0; i--) {
      page.send('undo()');
      assert.ok(page.export().equals(exports[i]), `undo to step ${i}`);
    }
    assert.deepEqual([page.last('caret').canUndo, page.last('caret').canRedo], [false, true]);
    for (let i = 1; i < exports.length; i++) {
      page.send('redo()');
      assert.ok(page.export().equals(exports[i]), `redo of step ${i}`);
    }
    assert.deepEqual([page.last('caret').canUndo, page.last('caret').canRedo], [true, false]);
    // A new change drops what could be redone.
    page.send('undo()');
    page.send('setFret(6, 3)');
    assert.equal(page.last('caret').canRedo, false);
  }
});

test('undo puts back a tie whose note was deleted, and the notes it joined', () => {
  const tex = '\\tuning (E4 B3 G3 D3 A2 E2) 5.3.2 -.3.2 | -.3.4 7.3.4 9.3.2 |';
  const page = editorOn((s) => texScore(tex, s));
  const start = page.export();
  page.send('setMode(true, 0.0)');
  page.send('deleteNotes()');
  const notes = (bar) => page.score().tracks[0].staves[0].bars[bar].voices[0].beats.map((b) => b.notes.map((n) => [n.fret, n.isTieDestination]));
  // The tied notes keep their fret rather than tying back to some older note.
  assert.deepEqual(notes(0), [[], [[5, false]]]);
  assert.deepEqual(notes(1), [[[5, true]], [[7, false]], [[9, false]]]);
  page.send('undo()');
  assert.ok(page.export().equals(start));
  assert.deepEqual(notes(0), [[[5, false]], [[5, true]]]);
  // Changing the first note's fret carries the tie along.
  page.send('setFret(4, 6)');
  assert.deepEqual(notes(1)[0], [[6, true]]);
  page.send('undo()');
  assert.ok(page.export().equals(start));
});

test('undo gives back a hammer-on and a slide whose notes were deleted in the next bar', () => {
  const tex = '\\tuning (E4 B3 G3 D3 A2 E2) 5.3.2 5.2{sl}.4 5.3{h}.4 | 7.3.2 7.2.2 |';
  const page = editorOn((s) => texScore(tex, s));
  const start = page.export();
  const origins = () => page.score().tracks[0].staves[0].bars[0].voices[0].beats.map((b) => [b.notes[0].isHammerPullOrigin, b.notes[0].slideOutType]);
  const before = origins();
  page.send('setMode(true, 2.0)');
  page.send('toggleRest()');
  page.send('deleteBeat()');
  // Nothing left to hammer or slide onto.
  assert.notDeepEqual(origins(), before);
  page.send('undo()');
  page.send('undo()');
  assert.deepEqual(origins(), before);
  assert.ok(page.export().equals(start));
});

test('commands that cannot apply post editorError and leave the score as it was', () => {
  const page = practice();
  const start = page.export();
  // Before editing there is no caret.
  runScript(page, [['setFret(1, 3)', 'editorError'], ['undo()', 'editorError']]);
  page.send('setMode(true, 0.0)');
  const bad = ['setFret(1, 99)', 'setFret(1, 25)', 'setFret(1, -1)', 'setFret(1, 2.5)', "setFret(1, '3')", 'setFret(0, 3)',
    'setFret(7, 3)', 'setFret(null, 3)', 'setFret()', 'moveToString(7)', 'moveToString(0)', "moveToString('2')",
    'setDuration(3)', 'setDuration(64)', "setDuration('4')", "toggle('wah')", 'toggle(1)', "toggle('constructor')",
    "stepBeat(1.0, 2, false)", "stepBeat('1', 1, false)", 'stepBeat(1.0, 1, 0)', "setMode('yes', 1.0)"];
  runScript(page, bad.map((command) => [command, 'editorError']));
  page.send('setMode(true, 12.0)');
  runScript(page, [['deleteBeat()', 'editorError']]);
  // A run reaching into the whole-note bar cannot take that bar's only beat either.
  page.key('ArrowLeft', { shift: true });
  runScript(page, [['deleteBeat()', 'editorError']]);
  assert.ok(page.export().equals(start));
  assert.equal(page.last('caret').canUndo, false);
  // Deleting where there is no note, undo with nothing to undo: nothing to do, no error.
  page.key('ArrowRight');
  runScript(page, [['moveToString(3)', { fret: undefined }], ['deleteNotes()', { fret: undefined }], ['redo()', {}]]);
  assert.ok(page.export().equals(start));
});

test('a track with no tab gets caret messages without a caret', () => {
  const tex = `\\track "Drums" \\instrument percussion \\articulation defaults "Kick (hit)".4 "Kick (hit)".4 |
    \\track "Guitar" \\staff {tabs} \\tuning (E4 B3 G3 D3 A2 E2) 3.6.4 5.6.4 |
    \\track "Whistle" \\staff {tabs} \\tuning (C5) 1.1.2 |`;
  for (const shown of [[0], [2]]) {
    const page = editorOn((s) => texScore(tex, s), { shown });
    page.send('setMode(true, 0.0)');
    assert.deepEqual(page.last('caret'), { type: 'caret', canUndo: false, canRedo: false });
    runScript(page, [['setFret(1, 3)', 'editorError'], ["toggle('dead')", 'editorError']]);
    assert.equal(page.key('h'), false);
  }
  const page = editorOn((s) => texScore(tex, s), { shown: [1, 0] });
  page.send('setMode(true, 0.5)');
  assert.deepEqual(pick(page.caret(), { bar: 0, beat: 1, fret: 5, strings: 6 }), { bar: 0, beat: 1, fret: 5, strings: 6 });
});

test('keys: frets from digits, moves, values, techniques and what the song screen keeps', () => {
  const page = practice();
  assert.equal(page.key('1'), false, 'not editing');
  page.send('setMode(true, 0.0)');
  const press = (name, flags) => (p) => assert.equal(p.key(name, flags), true, name);
  runScript(page, [
    // Two digits typed quickly make one fret, and one step of the history.
    [press('1'), { fret: 1 }],
    [(p) => { p.now += 300; press('2')(p); }, { fret: 12, pitch: 52 }],
    [(p) => { p.now += 300; press('3')(p); }, { fret: 3 }], // 123 is no fret: a new one
    [(p) => { p.now += 2000; press('1')(p); }, { fret: 1 }],
    [(p) => { p.now += 900; press('5')(p); }, { fret: 5 }], // too slow for 15
    [press('ArrowUp'), { string: 2, fret: undefined }],
    [press('ArrowDown'), { string: 1, fret: 5 }],
    [press('ArrowDown'), { string: 1 }], // no string below the lowest
    [press('ArrowRight'), { beat: 1, string: 1, fret: 3 }],
    [press('End'), { beat: 3 }],
    [press('ArrowRight'), { bar: 1, beat: 0 }],
    [press('Home'), { bar: 1, beat: 0 }],
    [press('ArrowLeft'), { bar: 0, beat: 3 }],
    [press('ArrowLeft', { mod: true }), { bar: 0, beat: 0 }],
    [press('End', { mod: true }), { bar: 4, beat: 1 }],
    [press('Home', { mod: true }), { bar: 0, beat: 0 }],
    [press('.'), { dots: 1 }],
    [press('.'), { dots: 0 }],
    [press('-'), { duration: 8 }],
    [press('_'), { duration: 16 }],
    [press('+'), { duration: 8 }],
    [press('='), { duration: 4 }],
    [press('h'), { techniques: { hammer: true, slide: false, bend: false, vibrato: false, palm: false, ring: false, dead: false, ghost: false, tie: false, harmonic: false } }],
    [press('H'), { fret: 5 }],
    [press('p'), {}],
    [press('I'), {}],
    [press('r'), { rest: true }],
    [press('R'), { rest: false }],
    [press('Insert'), { beat: 1, beats: 5, duration: 8 }],
    [press('=', { mod: true }), { beat: 2, beats: 6, duration: 16 }],
    [press('+', { mod: true }), { beat: 3, beats: 7, duration: 32 }],
    [press('Delete', { shift: true }), { beat: 3, beats: 6 }],
    [press('z', { mod: true }), { beats: 7 }],
    [press('Z', { mod: true, shift: true }), { beats: 6 }],
    [press('z', { mod: true }), { beats: 7 }],
    [press('y', { mod: true }), { beats: 6 }],
  ]);
  const caret = page.caret();
  assert.equal(caret.techniques.palm && caret.techniques.ring, false, 'the caret moved to an inserted rest');
  // The first digits: "1" then "2" is one step; undoing everything ends on the untouched tab.
  const messages = page.messages.length;
  for (const name of ['e', 'E', 'Escape', ' ', 'q', 'PageDown', 'F5', 'ArrowLeftish']) assert.equal(page.key(name), false, name);
  for (const name of ['c', 'v', 'x', 'a', 'k', 'e']) assert.equal(page.key(name, { mod: true, ctrlOnly: true }), false, name);
  assert.equal(page.key(3), false);
  assert.equal(page.messages.length, messages, 'unused keys change nothing');
  // Enter plays from the caret.
  assert.equal(page.key('Enter'), true);
  assert.deepEqual(page.last('playFrom'), { type: 'playFrom', time: page.caret().time });
  page.send('setMode(false, null)');
  assert.equal(page.key('h'), false, 'after editing');
});

test('two quick digits undo as one', () => {
  const page = practice();
  const start = page.export();
  page.send('setMode(true, 0.0)');
  page.key('2');
  page.now += 100;
  page.key('0');
  assert.equal(page.caret().fret, 20);
  page.key('z', { mod: true });
  assert.ok(page.export().equals(start));
  assert.equal(page.last('caret').canUndo, false);
  assert.equal(page.caret().fret, 0);
});

test('Shift with arrows selects a run of beats that commands apply to', () => {
  const page = practice();
  page.send('setMode(true, 0.0)');
  runScript(page, [
    [(p) => p.key('ArrowRight', { shift: true }), { beat: 1, range: 2 }],
    [(p) => p.key('ArrowRight', { shift: true }), { beat: 2, range: 3 }],
    [(p) => p.key('ArrowLeft', { shift: true }), { beat: 1, range: 2 }],
    [(p) => p.key('ArrowLeft', { shift: true }), { beat: 0, range: 1 }],
    [(p) => p.key('ArrowRight', { shift: true, mod: true }), { bar: 1, beat: 0, range: 5 }],
    [(p) => p.key('ArrowLeft', { shift: true }), { bar: 0, beat: 3, range: 4 }],
    // Without a note on the caret's string the run's notes take the technique.
    ['moveToString(6)', { fret: undefined, range: 4 }],
    ["toggle('palm')", { techniques: { hammer: false, slide: false, bend: false, vibrato: false, palm: true, ring: false, dead: false, ghost: false, tie: false, harmonic: false } }],
    ['setDuration(8)', { duration: 8, barFill: -1920 }],
    ['toggleDot()', { dots: 1, barFill: -960 }],
  ]);
  const bar0 = page.score().tracks[0].staves[0].bars[0].voices[0].beats;
  assert.deepEqual(bar0.map((b) => [b.duration, b.dots, b.notes.every((n) => n.isPalmMute)]), [[8, 1, true], [8, 1, true], [8, 1, true], [8, 1, true]]);
  runScript(page, [
    ['deleteNotes()', { rest: true, range: 4 }],
    // A plain arrow ends the run.
    [(p) => p.key('ArrowRight'), { bar: 1, beat: 0, range: 0 }],
  ]);
  assert.ok(bar0.every((b) => b.isRest));
  page.key('ArrowLeft', { shift: true });
  page.key('ArrowLeft', { shift: true });
  page.send('deleteBeat()');
  // The caret stays in the run's first bar, on what is left of it.
  assert.deepEqual(pick(page.caret(), { bar: 0, beat: 1, beats: 2, range: 0 }), { bar: 0, beat: 1, beats: 2, range: 0 });
  assert.equal(page.score().tracks[0].staves[0].bars[1].voices[0].beats.length, 2);
});

test('stepBeat goes from beat to beat as the tab is played, across the repeat', () => {
  const page = practice();
  const steps = [
    // [time, count, alt] → [time, pitches]
    [0.0, 1, false, 0.5, [43]],
    [0.3, -1, false, 0.0, [40]],
    [0.0, -1, false, null],
    [5.0, 1, false, 6.0, [40]], // the end of bar 2 leads back to bar 0
    [6.0, -1, false, 5.0, [67]],
    [11.5, 1, false, 12.0, [40]],
    [12.0, 1, false, 14.667, [40, 47, 52]],
    [14.667, 1, false, 16.0, []], // the verse's rest
    [14.667, 1, true, null], // nothing after it strikes a note
    [16.5, -1, true, 14.667, [40, 47, 52]],
    [17.3, 1, false, null],
  ];
  for (const [time, count, alt, expectedTime, pitches] of steps) {
    const before = page.messages.length;
    page.send(`stepBeat(${time.toFixed(3)}, ${count}, ${alt})`);
    const posted = page.messages.slice(before);
    if (expectedTime === null) {
      assert.deepEqual(posted, [], `${time} ${count}`);
      continue;
    }
    assert.equal(posted.length, 1);
    assert.equal(posted[0].type, 'stepTo');
    assert.equal(+posted[0].time.toFixed(3), expectedTime, `${time} ${count}`);
    assert.deepEqual(posted[0].pitches, pitches, `${time} ${count}`);
  }
  // Tied notes are held, not struck: the Alt step passes over them.
  const tied = editorOn((s) => texScore('\\tempo 60 . 3.3.4 -.3.4 r.4 5.3.4', s));
  tied.send('stepBeat(0.0, 1, true)');
  assert.deepEqual(tied.last('stepTo'), { type: 'stepTo', time: 3, pitches: [60] });
  tied.send('stepBeat(0.0, 1, false)');
  assert.deepEqual(tied.last('stepTo'), { type: 'stepTo', time: 1, pitches: [58] });
});

test('the edited file goes out after a quiet moment, and at once when editing ends', () => {
  const page = practice();
  const edited = () => page.messages.filter((m) => m.type === 'edited');
  page.send('setMode(true, 0.0)');
  page.send('setFret(1, 1)');
  page.advance(1000);
  page.send('setFret(1, 2)');
  page.advance(1000);
  page.key('ArrowRight');
  page.send('setFret(1, 4)');
  page.advance(1499);
  assert.equal(edited().length, 0, 'never while the user keeps changing notes');
  page.advance(1);
  assert.equal(edited().length, 1);
  const bytes = Buffer.from(edited()[0].base64, 'base64');
  assert.ok(bytes.equals(page.export()));
  // Read back, the file has the changes.
  const back = alphaTab.importer.ScoreLoader.loadScoreFromBytes(new Uint8Array(bytes), settings());
  assert.deepEqual(back.tracks[0].staves[0].bars[0].voices[0].beats.slice(0, 2).map((b) => b.notes[0].fret), [2, 4]);

  page.send('undo()');
  page.send('setMode(false, null)');
  assert.equal(edited().length, 2, 'written when editing ends');
  assert.equal(page.timers.size, 0);
  page.advance(5000);
  assert.equal(edited().length, 2);
  // Ending again, or moving about, writes nothing.
  page.send('setMode(true, 0.0)');
  page.key('ArrowRight');
  page.send('setMode(false, null)');
  assert.equal(edited().length, 2);
});

test('a new tab drops the history and an edit of the old one not yet written', () => {
  const page = practice();
  page.send('setMode(true, 0.0)');
  page.send('setFret(1, 7)');
  page.replaceScore((s) => texScore(practiceTex, s));
  page.editor.rendered();
  assert.deepEqual(pick(page.last('caret'), { canUndo: false, canRedo: false }), { canUndo: false, canRedo: false });
  assert.equal(page.caret().fret, 0);
  page.advance(5000);
  assert.equal(page.messages.filter((m) => m.type === 'edited').length, 0);
});

test('the Guitar Pro 5 fixture, edited and written, reads back with the edit and nothing else changed', () => {
  const page = editorOn((s) => fileScore('tuxguitar.gp5', s));
  // Every beat of the voices that hold something (Guitar Pro 7 writes an empty voice as no beats at all).
  const beats = (score) => score.tracks.flatMap((t) => t.staves.flatMap((st) => st.bars.flatMap((bar) =>
    bar.voices.filter((v) => !v.isEmpty).flatMap((v) => v.beats.map((b) =>
      [bar.index, v.index, b.duration, b.dots, b.isRest, b.notes.map((n) => [n.string, n.fret, n.realValue])])))));
  const original = beats(page.score());
  assert.deepEqual(original.map((b) => b[5][0][1]), [0, 3, 5, 7]);
  page.send('setMode(true, 0.5)');
  page.send('setFret(1, 8)');
  page.send('setMode(false, null)');
  const bytes = Buffer.from(page.last('edited').base64, 'base64');
  const back = beats(alphaTab.importer.ScoreLoader.loadScoreFromBytes(new Uint8Array(bytes), settings()));
  const expected = original.slice();
  expected[1] = [0, 0, 4, 0, false, [[1, 8, 48]]];
  assert.deepEqual(back, expected);
});
