// Writes the practice song (practice-song.tex beside this script: a repeat, a tempo change, two sections)
// as a Guitar Pro 7 file through alphaTab's exporter. Usage: node make_practice_song.mjs <output.gp>
import { readFileSync, writeFileSync } from 'node:fs';
import * as alphaTab from '@coderline/alphatab';

const [output] = process.argv.slice(2);
const settings = new alphaTab.Settings();
const tex = readFileSync(new URL('./practice-song.tex', import.meta.url), 'utf8');
const score = alphaTab.importer.ScoreLoader.loadAlphaTex(tex, settings);
const bytes = new alphaTab.exporter.Gp7Exporter().export(score, settings);
writeFileSync(output, bytes);
console.log(`${output}: ${bytes.length} bytes, ${score.masterBars.length} bars`);
