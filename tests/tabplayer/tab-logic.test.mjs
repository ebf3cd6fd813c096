// The notation page's time and query logic, run on scores that alphaTab reads under Node.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import * as alphaTab from '@coderline/alphatab';

const require = createRequire(import.meta.url);
const logic = require('../../resources/tabplayer/tab-logic.js');
const theme = require('../../resources/tabplayer/theme.js');

const fixtures = new URL('../fixtures/guitar-pro/', import.meta.url);
const practiceTex = readFileSync(new URL('../../tools/gp-fixtures/practice-song.tex', import.meta.url), 'utf8');

function settings() {
  const s = new alphaTab.Settings();
  s.core.logLevel = alphaTab.LogLevel.None;
  return s;
}

function withLookup(score) {
  const s = settings();
  const generator = new alphaTab.midi.MidiFileGenerator(
    score, s, new alphaTab.midi.AlphaSynthMidiFileHandler(new alphaTab.midi.MidiFile()));
  generator.generate();
  const lookup = generator.tickLookup;
  return { score, lookup, clock: logic.tabClock(lookup) };
}

const fromTex = (tex) => withLookup(alphaTab.importer.ScoreLoader.loadAlphaTex(tex, settings()));
const fromFile = (name) =>
  withLookup(alphaTab.importer.ScoreLoader.loadScoreFromBytes(new Uint8Array(readFileSync(new URL(name, fixtures))), settings()));

const round = (values, digits = 3) => values.map((v) => +v.toFixed(digits));

test('bars as played: repeats written out, tempo change applied', () => {
  for (const song of [fromTex(practiceTex), fromFile('practice-song.gp')]) {
    const bars = logic.playedBars(song.lookup, song.clock).map((b) => [b.bar, +b.time.toFixed(3), +b.end.toFixed(3)]);
    assert.deepEqual(bars, [
      [0, 0, 2], [1, 2, 4], [2, 4, 6], [0, 6, 8], [1, 8, 10], [2, 10, 12], [3, 12, 14.667], [4, 14.667, 17.333],
    ]);
  }
});

test('sections at the first pass of their bar', () => {
  const song = fromTex(practiceTex);
  assert.deepEqual(logic.sections(song.score, song.lookup, song.clock), [
    { bar: 0, name: 'Intro', time: 0 },
    { bar: 3, name: 'Verse', time: 12 },
  ]);
});

test('beats every quarter of every played bar, in order', () => {
  const song = fromTex(practiceTex);
  const beats = logic.beatTimes(song.lookup, song.clock);
  assert.equal(beats.length, 8 * 4);
  assert.deepEqual(round(beats.slice(0, 5)), [0, 0.5, 1, 1.5, 2]);
  assert.deepEqual(round(beats.slice(-4)), [14.667, 15.333, 16, 16.667]);
  const sixEight = fromTex('\\ts 6 8 . 0.6.8 0.6.8 0.6.8 0.6.8 0.6.8 0.6.8');
  assert.deepEqual(round(logic.beatTimes(sixEight.lookup, sixEight.clock)), [0, 0.25, 0.5, 0.75, 1, 1.25]);
});

test('note onsets per part skip rests and tied notes and stop at the limit', () => {
  const song = fromTex(practiceTex);
  const all = logic.noteOnsets(song.score, song.lookup, song.clock, 100000);
  assert.deepEqual(Object.keys(all), ['guitar']);
  // Bars 0–2 twice (4 + 3 + 5 beats), the verse's whole note and chord, not its rest.
  assert.equal(all.guitar.length, 2 * 12 + 2);
  assert.deepEqual(round(all.guitar.slice(0, 8)), [0, 0.5, 1, 1.5, 2, 2.5, 3, 4]);
  assert.deepEqual(round(all.guitar.slice(-2)), [12, 14.667]);
  assert.deepEqual(logic.noteOnsets(song.score, song.lookup, song.clock, 1.0), { guitar: [0, 0.5, 1] });
  assert.deepEqual(logic.noteOnsets(song.score, song.lookup, song.clock, -1), {});

  const tied = fromTex('\\tempo 60 . 3.3.4 -.3.4 r.4 3.3.4');
  assert.deepEqual(logic.noteOnsets(tied.score, tied.lookup, tied.clock, 60), { guitar: [0, 3] });
});

test('note onsets are keyed by the part each track plays', () => {
  const tex = `\\tempo 60 .
    \\track "Lead" \\instrument 27 0.1.4 |
    \\track "Track 2" \\staff {tabs} \\tuning (G2 D2 A1 E1) \\instrument 25 0.4.4 |
    \\track "Lead Vox" \\instrument 25 0.1.4 |
    \\track "Strings" \\instrument 48 0.1.4 |
    \\track "Drums" \\instrument percussion \\articulation defaults
    "Kick (hit)".4`;
  const song = fromTex(tex);
  assert.deepEqual(song.score.tracks.map(logic.partName), ['guitar', 'bass', 'vocals', null, 'drums']);
  assert.deepEqual(Object.keys(logic.noteOnsets(song.score, song.lookup, song.clock, 60)).sort(),
    ['bass', 'drums', 'guitar', 'vocals']);
  const named = (name, program) => logic.partName({ name, isPercussion: false, staves: [], playbackInfo: { program } });
  assert.equal(named('Rising Sun', 25), 'guitar');
  assert.equal(named('Acoustic Bass Guitar', 25), 'bass');
  assert.equal(named('Monkeys', 0), 'keys');
  assert.equal(named('', 33), 'bass');
  assert.equal(named('', 53), 'vocals');
  assert.equal(named('', 60), null);
});

test('a click takes the pass of its beat nearest the play position', () => {
  const song = fromTex(practiceTex);
  // Bar 1's third beat (tick 1920 into the bar) is played at 3 s and again at 9 s.
  assert.deepEqual(logic.nearestPass(song.lookup, song.clock, 1, 1920, 0), { ms: 3000, bar: 1 });
  assert.deepEqual(logic.nearestPass(song.lookup, song.clock, 1, 1920, 8000), { ms: 9000, bar: 1 });
  assert.deepEqual(logic.nearestPass(song.lookup, song.clock, 1, 1920, 6000), { ms: 3000, bar: 1 }); // a tie: the first
  assert.equal(+logic.nearestPass(song.lookup, song.clock, 4, 0, 0).ms.toFixed(3), 14666.667);
  assert.equal(logic.nearestPass(song.lookup, song.clock, 9, 0, 0), null);
});

test('the played bar at a time', () => {
  const song = fromTex(practiceTex);
  const bars = logic.playedBars(song.lookup, song.clock);
  const at = (s) => logic.playedBarIndexAt(bars, s);
  assert.deepEqual([at(-1), at(0), at(1.99), at(2), at(9), at(16), at(100)], [0, 0, 0, 1, 4, 7, 7]);
  assert.equal(logic.playedBarIndexAt([], 1), -1);
});

test('signatures tell tabs from other bytes', () => {
  const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const gp5 = new Uint8Array(readFileSync(new URL('tuxguitar.gp5', fixtures)));
  const gp7 = new Uint8Array(readFileSync(new URL('practice-song.gp', fixtures)));
  const cases = [
    [gp5, true],
    [gp7, true],
    [bytes('BCFZ....'), true],
    [bytes('BCFS'), true],
    [bytes('\x18FICHIER GUITAR PRO v5.00'), true],
    [bytes('\x05FICHIER GUITAR PRO v5.00'), false], // a length byte shorter than the text
    [bytes('FICHIER GUITAR PRO'), false],
    [bytes('PK\x03\x04 just a zip'), false],
    [bytes('\\title "tex" . 0.6.4'), false],
    [new Uint8Array(0), false],
    [Uint8Array.from({ length: 256 }, (_, i) => (i * 97 + 13) & 255), false],
  ];
  for (const [input, expected] of cases) assert.equal(logic.isGuitarPro(input), expected, String.fromCharCode(...input.slice(0, 12)));
});

test('base64 is read strictly', () => {
  assert.deepEqual([...logic.decodeBase64('QUJD')], [65, 66, 67]);
  assert.deepEqual([...logic.decodeBase64('QQ==')], [65]);
  assert.deepEqual([...logic.decodeBase64('')], []);
  for (const bad of ['QQ', 'QQ=', 'QU JD', 'QUJD\n', 'Q===', 'QQ==QUJD', 'QU-D', null, 42])
    assert.equal(logic.decodeBase64(bad), null, String(bad));
});

test('the loaded message lists title, bars and tracks', () => {
  const song = fromFile('tuxguitar.gp5');
  assert.deepEqual(logic.loadedMessage(song.score), {
    type: 'loaded', title: 'Harmolade fixture', album: '', barCount: 1,
    tracks: [{ index: 0, name: 'Track 1', isPercussion: false, tuning: [64, 59, 55, 50, 45, 40], program: 25 }],
  });
  const drums = fromTex('\\track "" \\instrument percussion \\articulation Kick 36\n Kick.4');
  assert.deepEqual(logic.loadedMessage(drums.score).tracks, [{ index: 0, isPercussion: true, tuning: [], program: 0 }]);
});

test('track lists and bar ranges from scripts keep only what makes sense', () => {
  const song = fromTex(`\\track "A" 0.1.4 | \\track "B" 0.1.4 |`);
  assert.deepEqual(logic.trackSelection(song.score, [1, 0, 1, 2, -1, 0.5, '1']), [1, 0]);
  assert.deepEqual(logic.trackSelection(song.score, null), []);
  assert.deepEqual(logic.barRanges([[3, 4], [10, 12], [5, 2], [1], 'x', [1.5, 2]]),
    [{ firstBar: 3, lastBar: 4 }, { firstBar: 10, lastBar: 12 }]);
  assert.deepEqual(logic.barRange(7, 4), { firstBar: 4, lastBar: 7 });
});

test('theme colours pass only as hex colours', () => {
  const colours = theme.colours({ ink: ' #ABCDEF ', mark: '#11223344', accent: 'red', ground: '#12345', tricky: 'url(x)' });
  assert.equal(colours.ink, '#ABCDEF');
  assert.equal(colours.mark, '#11223344');
  assert.equal(colours.accent, theme.colours(null).accent);
  assert.equal(colours.ground, theme.colours({}).ground);
  assert.equal(colours.tricky, theme.colours(undefined).tricky);
  assert.equal(theme.translucent('#FF8000', 0.5), 'rgba(255, 128, 0, 0.5)');
  assert.equal(theme.translucent('#FF800080', 0.5), 'rgba(255, 128, 0, 0.251)');
});
