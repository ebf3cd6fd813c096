#!/usr/bin/env bash
# Remakes the small audio fixtures that a third-party encoder produced (committed, not built).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/tests/fixtures/audio"
mkdir -p "$out"
# One second of a 440 Hz sine (amplitude 1/16), mono, 48 kHz, AAC in an .m4a container.
ffmpeg -y -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" \
  -af "volume=0.5" -ac 1 -c:a aac -b:a 48k "$out/sine-440-mono-48k.m4a"
