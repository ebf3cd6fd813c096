// Reads a Guitar Pro file with alphaTab and writes it again through alphaTab's Guitar Pro 7 exporter.
// Usage: node make_gp7.mjs <input.gp5> <output.gp>
import { readFileSync, writeFileSync } from 'node:fs';
import * as alphaTab from '@coderline/alphatab';

const [input, output] = process.argv.slice(2);
const score = alphaTab.importer.ScoreLoader.loadScoreFromBytes(new Uint8Array(readFileSync(input)));
const bytes = new alphaTab.exporter.Gp7Exporter().export(score, new alphaTab.Settings());
writeFileSync(output, bytes);
console.log(`${output}: ${bytes.length} bytes, ${score.tracks.length} track(s)`);
