#!/usr/bin/env bash
# Makes the built-in tutorial song once; the result is committed under resources/Tutorial/SwingLow.
#   node swing-low.mjs   our arrangement as alphaTex → alphaTab: tab.gp, one MIDI file per track, song.json
#   fluidsynth           each track alone with the FluidR3 General MIDI sound font (fluid-soundfont-gm),
#                        reverb and chorus off, so the stems add up to the mix
#   sox, ffmpeg          every stem cut to one length and made mono; the mix is their sum; all AAC
# Installs fluidsynth, the sound font, sox and ffmpeg when missing. CI never runs this.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${1:-$root/resources/Tutorial/SwingLow}"
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
stems=(vocals guitar bass drums piano other)

need=()
command -v fluidsynth >/dev/null || need+=(fluidsynth)
[ -f "$font" ] || need+=(fluid-soundfont-gm)
command -v sox >/dev/null || need+=(sox)
command -v ffmpeg >/dev/null || need+=(ffmpeg)
if [ ${#need[@]} -gt 0 ]; then
  sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$root" && node tools/tutorial/swing-low.mjs "$work")

# The song's length from its bars, plus two seconds for the last notes to ring out.
length="$(node -e "const m=require('$work/song.json'); const p=m.syncPoints; \
  const bar=p[1].audioTime-p[0].audioTime; console.log((p.at(-1).audioTime+bar+2).toFixed(3))")"
rate=44100

for stem in "${stems[@]}"; do
  fluidsynth -ni -q -R 0 -C 0 -g 0.6 -r "$rate" -O float -T wav -F "$work/$stem-raw.wav" "$font" "$work/$stem.mid"
  # Mono, exactly `length` seconds (padded with silence or cut).
  sox "$work/$stem-raw.wav" -e floating-point -b 32 "$work/$stem.wav" remix 1,2 vol 0.5 pad 0 4 trim 0 "$length"
done

# The mix is the plain sum of the stems.
mix=()
for stem in "${stems[@]}"; do mix+=(-v 1 "$work/$stem.wav"); done
sox -m "${mix[@]}" -e floating-point -b 32 "$work/mix.wav"
peak="$(sox "$work/mix.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')"
echo "mix peak $peak"
awk -v p="$peak" 'BEGIN { exit !(p < 0.99) }' || { echo "the mix clips: lower the gain" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/stems"
encode() { ffmpeg -nostdin -loglevel error -y -i "$1" -c:a aac -b:a 64k -ac 1 "$2"; }
for stem in "${stems[@]}"; do encode "$work/$stem.wav" "$out/stems/$stem.m4a"; done
encode "$work/mix.wav" "$out/original.m4a"
cp "$work/tab.gp" "$work/song.json" "$out/"
du -sh "$out"
ls -l "$out" "$out/stems"
