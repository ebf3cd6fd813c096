#!/usr/bin/env bash
# Runs a program on a private Xvfb display with Qt drawing on it (platform xcb, software rendering).
# The X server picks its own free display number (-displayfd), so parallel tests never collide.
set -uo pipefail

command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup installs it)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/harmolade-xvfb-XXXXXX")" || exit 1
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT

for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  cat "$work/log" >&2
  echo "Xvfb did not start" >&2
  exit 1
fi

export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export QT_QPA_PLATFORM=xcb
export QT_QUICK_BACKEND=software
"$@"
exit $?
