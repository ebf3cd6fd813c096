#!/usr/bin/env bash
# Makes the two third-party Guitar Pro fixtures once; the results are committed under tests/fixtures/guitar-pro.
#   tuxguitar.gp5  written by TuxGuitar's own GP5 exporter (Debian package tuxguitar, driven through its classes)
#   alphatab.gp    the same song read and written again by alphaTab's Guitar Pro 7 exporter under Node
# Needs node (npm packages from scripts/setup) and a JDK, installed here when missing. The tuxguitar
# package is only downloaded and unpacked, not installed: installing it pulls a large sound font.
set -euo pipefail

if ! command -v javac >/dev/null; then
  sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -qq --no-install-recommends default-jdk-headless
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/tests/fixtures/guitar-pro}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && apt-get download tuxguitar >/dev/null 2>&1) || { echo "cannot download tuxguitar" >&2; exit 1; }
dpkg-deb -x "$work"/tuxguitar_*.deb "$work/root"
tux="$work/root/usr/share/tuxguitar"
cp="$tux/lib/tuxguitar-lib.jar:$tux/lib/tuxguitar-gm-utils.jar:$tux/plugins/tuxguitar-gtp.jar"

mkdir -p "$work/classes" "$out"
javac -d "$work/classes" -cp "$cp" "$root/tools/gp-fixtures/MakeGp5.java"
java -cp "$work/classes:$cp" MakeGp5 "$out/tuxguitar.gp5"
(cd "$root" && node tools/gp-fixtures/make_gp7.mjs "$out/tuxguitar.gp5" "$out/alphatab.gp")
ls -l "$out/tuxguitar.gp5" "$out/alphatab.gp"
