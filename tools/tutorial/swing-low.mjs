// Our own short arrangement of the traditional spiritual "Swing Low, Sweet Chariot" for the built-in
// tutorial song: six tracks (vocals as a General MIDI voice, guitar, bass, drums, piano and other)
// in C at 92 beats a minute, Intro, Chorus, Verse, Chorus.
//
//   node swing-low.mjs <folder>
// writes into <folder>: tab.gp (all tracks, checked by loading it again), <stem>.mid for each track
// alone, and song.json (the manifest, with a sync point at the start of every bar).
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import * as alphaTab from '@coderline/alphatab';

export const tempo = 92;
const id = '7E5A1C00-0000-4000-8000-000000000001';

// The chords, one entry per bar; "C F" changes at the half bar.
const sections = [
  ['Intro', ['C', 'G']],
  ['Chorus', ['C', 'C F', 'C', 'G', 'C', 'C F', 'C G', 'C']],
  ['Verse', ['C', 'C', 'F', 'C', 'C', 'C F', 'C G', 'C']],
  ['Chorus', ['C', 'C F', 'C', 'G', 'C', 'C F', 'C G', 'C']],
];

const chorusTune = [
  'E4.2 C4.2', 'E4.4 E4.4 C4.4 A3.4', 'G3.2 r.4 G3.8 A3.8', 'C4.8 C4.8 C4.8 E4.8 G4.4 D4.4',
  'E4.2 C4.2', 'E4.4 E4.4 C4.4 A3.4', 'G3.8 A3.8 C4.8 C4.8 C4.8 E4.8 G4.8 D4.8', 'C4.1',
];
const verseTune = [
  'E4.4 G4.4 G4.4 G4.4', 'G4.2 E4.4 G4.4', 'A4.4 A4.4 G4.4 E4.4', 'G4.1',
  'E4.4 G4.4 G4.4 G4.4', 'G4.2 E4.4 C4.4', 'G3.8 A3.8 C4.8 C4.8 C4.8 E4.8 G4.8 D4.8', 'C4.1',
];
const tunes = { Intro: ['r.1', 'r.1'], Chorus: chorusTune, Verse: verseTune };

const guitarShapes = { C: '(0.1 1.2 0.3 2.4 3.5)', F: '(1.1 1.2 2.3 3.4)', G: '(3.1 0.2 0.3 0.4 2.5 3.6)' };
const bassNotes = { C: ['3.3', '5.2'], F: ['1.4', '3.3'], G: ['3.4', '5.3'] };
const pianoChords = { C: '(C3 C4 E4 G4)', F: '(F3 C4 F4 A4)', G: '(G3 B3 D4 G4)' };
const padChords = { C: '(G3 C4 E4)', F: '(A3 C4 F4)', G: '(G3 B3 D4)' };

const halves = (bar) => bar.split(' ');
const parts = {
  guitar: (bar) => {
    const [a, b] = halves(bar);
    return b ? `${guitarShapes[a]}.4 ${guitarShapes[a]}.4 ${guitarShapes[b]}.4 ${guitarShapes[b]}.4`
             : `${guitarShapes[a]}.4 ${guitarShapes[a]}.4 ${guitarShapes[a]}.8 ${guitarShapes[a]}.8 ${guitarShapes[a]}.4`;
  },
  bass: (bar) => {
    const [a, b] = halves(bar);
    return b ? `${bassNotes[a][0]}.2 ${bassNotes[b][0]}.2` : `${bassNotes[a][0]}.2 ${bassNotes[a][1]}.2`;
  },
  piano: (bar) => {
    const [a, b] = halves(bar);
    return `${pianoChords[a]}.2 ${pianoChords[b ?? a]}.2`;
  },
  other: (bar) => {
    const [a, b] = halves(bar);
    return b ? `${padChords[a]}.2 ${padChords[b]}.2` : `${padChords[a]}.1`;
  },
  drums: (bar, index, last) => {
    if (last) return '(kickhit crashmediumhit).1';
    if (index === 0) return 'hihatclosed.4 hihatclosed.4 hihatclosed.4 hihatclosed.4';
    const k = '(kickhit hihatclosed).8', h = 'hihatclosed.8', s = '(snarehit hihatclosed).8';
    return `${k} ${h} ${s} ${h} ${k} ${k} ${s} ${h}`;
  },
};

const tracks = [
  { stem: 'vocals', name: 'Vocals', head: '\\instrument (53) \\staff {score}' },
  { stem: 'guitar', name: 'Guitar', head: '\\instrument (25) \\staff {tabs} \\tuning (E4 B3 G3 D3 A2 E2)' },
  { stem: 'bass', name: 'Bass', head: '\\instrument (33) \\staff {tabs} \\tuning (G2 D2 A1 E1)' },
  { stem: 'drums', name: 'Drums', head: '\\instrument (percussion) \\staff {score}\n\\articulation defaults' },
  { stem: 'piano', name: 'Piano', head: '\\instrument (0) \\staff {score}' },
  { stem: 'other', name: 'Strings', head: '\\instrument (48) \\staff {score}' },
];

function trackText(track) {
  const bars = [];
  let index = 0;
  const total = sections.reduce((n, [, chords]) => n + chords.length, 0);
  for (const [name, chords] of sections) {
    chords.forEach((chord, i) => {
      const body = track.stem === 'vocals' ? tunes[name][i] : parts[track.stem](chord, index, index === total - 1);
      bars.push((i === 0 ? `\\section ("${name}") ` : '') + body);
      index += 1;
    });
  }
  return `\\track ("${track.name}") ${track.head}\n${bars.join(' |\n')} |\n`;
}

function scoreText(only) {
  const head = `\\title "Swing Low"\n\\artist "Harmolade Tutorial"\n\\tempo ${tempo}\n`;
  return head + tracks.filter((t) => !only || t === only).map(trackText).join('');
}

function load(text, settings) {
  return alphaTab.importer.ScoreLoader.loadAlphaTex(text, settings);
}

function midiOf(score, settings) {
  const midi = new alphaTab.midi.MidiFile();
  new alphaTab.midi.MidiFileGenerator(score, settings, new alphaTab.midi.AlphaSynthMidiFileHandler(midi, true)).generate();
  return midi.toBinary();
}

const [folder] = process.argv.slice(2);
if (!folder) throw new Error('usage: node swing-low.mjs <folder>');
mkdirSync(folder, { recursive: true });
const settings = new alphaTab.Settings();
settings.core.logLevel = alphaTab.LogLevel.Warning;

const score = load(scoreText(), settings);
const tab = new alphaTab.exporter.Gp7Exporter().export(score, settings);
writeFileSync(`${folder}/tab.gp`, tab);
const again = alphaTab.importer.ScoreLoader.loadScoreFromBytes(readFileSync(`${folder}/tab.gp`), settings);
if (again.tracks.length !== tracks.length || again.masterBars.length !== score.masterBars.length)
  throw new Error('tab.gp does not load back with the same tracks and bars');

for (const track of tracks) writeFileSync(`${folder}/${track.stem}.mid`, midiOf(load(scoreText(track), settings), settings));

// Every bar lasts four beats at one tempo, so the recording (rendered from the tab) meets each bar
// at the tab's own time.
const barSeconds = (4 * 60) / tempo;
const syncPoints = score.masterBars.map((bar) => {
  const time = Math.round(bar.index * barSeconds * 1000) / 1000;
  return { audioTime: time, tabTime: time, bar: bar.index };
});
const manifest = {
  id, title: 'Swing Low', artist: 'Harmolade Tutorial', tabOffset: 0, syncPoints,
  credit: 'Traditional, arranged for Harmolade.',
};
writeFileSync(`${folder}/song.json`, JSON.stringify(manifest, null, 2) + '\n');
console.log(`${score.masterBars.length} bars, ${(score.masterBars.length * barSeconds).toFixed(2)} s, ${tab.length} bytes of tab`);
