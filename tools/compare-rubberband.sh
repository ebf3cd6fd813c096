#!/usr/bin/env bash
# Compares the playback engine's offline render of six stereo stems at 0.75 speed (stem-render)
# with Debian's rubberband command stretching the mix of the same stems, both on one core.
# Prints each as a multiple of real time (seconds of output per CPU second) and their ratio.
# Needs a build with stem-render (HARMOLADE_BUILD_DIR, default build/); installs rubberband-cli.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${HARMOLADE_BUILD_DIR:-$root/build}"
seconds="${SECONDS_OF_AUDIO:-30}"
core="${CORE:-0}"

if ! command -v rubberband >/dev/null; then
  apt_get() { if [ "$(id -u)" -eq 0 ]; then apt-get "$@"; else sudo apt-get "$@"; fi; }
  DEBIAN_FRONTEND=noninteractive apt_get install -y -qq --no-install-recommends rubberband-cli >/dev/null
fi
cmake --build "$build" --target stem-render >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
inputs=()
for i in 1 2 3 4 5 6; do
  # A different chord-ish tone with a little noise per stem, stereo float.
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=$((110 * i)):sample_rate=44100:duration=$seconds" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.02:sample_rate=44100:duration=$seconds" \
    -filter_complex "[0][1]amix=inputs=2:normalize=0,volume=0.3" -ac 2 -c:a pcm_f32le "$work/stem$i.wav"
  inputs+=(-i "$work/stem$i.wav")
done
ffmpeg -loglevel error "${inputs[@]}" -filter_complex "amix=inputs=6:normalize=0" -c:a pcm_f32le "$work/mix.wav"

cpu_seconds() {  # runs a command on one core, prints its user + system CPU seconds
  local TIMEFORMAT='%3U %3S'
  { time taskset -c "$core" "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}
out_seconds=$(awk -v s="$seconds" 'BEGIN { printf "%.3f", s / 0.75 }')
ours=$(cpu_seconds "$build/tools/stem-render" --rate 0.75 -o "$work/ours.wav" "$work"/stem?.wav)
theirs_rt=$(cpu_seconds rubberband --fine --realtime -T 0.75 "$work/mix.wav" "$work/theirs-rt.wav")
theirs_offline=$(cpu_seconds rubberband --fine -T 0.75 "$work/mix.wav" "$work/theirs.wav")

awk -v out="$out_seconds" -v a="$ours" -v b="$theirs_rt" -v c="$theirs_offline" 'BEGIN {
  printf "output: %.1f s of audio (six stereo stems, %s s in, speed 0.75)\n", out, out * 0.75
  printf "engine (stems -> mix -> R3 real-time): %6.2f s CPU  %5.1f x real time\n", a, out / a
  printf "rubberband --fine --realtime (mix):    %6.2f s CPU  %5.1f x real time\n", b, out / b
  printf "rubberband --fine offline (mix):       %6.2f s CPU  %5.1f x real time\n", c, out / c
  printf "engine / rubberband real-time speed: %.2f\n", (out / a) / (out / b)
}'
