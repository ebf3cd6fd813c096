#!/usr/bin/env bash
# Runs a test program against a real gnome-keyring-daemon on a private D-Bus session bus, with HOME and
# the XDG folders in a fresh temporary folder (passed to the test as HARMOLADE_KEYRING_HOME).
# The keyring is created and unlocked with a password given on standard input, so its file is encrypted.
# Exits 77 (ctest: skipped) only when the keyring cannot be started at all, and then only outside CI:
# with CI set (as tests/support/OutsideTools.h reads it) setup has installed every tool, so it fails.
set -uo pipefail

skip() {
  case "${CI:-}" in
    "" | 0 | false) echo "SKIP: $*" >&2; exit 77 ;;
    *) echo "FAIL: $* (CI is set: there this test must run, not skip)" >&2; exit 1 ;;
  esac
}

if [ "${1:-}" != "--inside-session" ]; then
  for tool in dbus-run-session dbus-send gnome-keyring-daemon secret-tool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  home="$(mktemp -d "${TMPDIR:-/tmp}/harmolade-keyring-XXXXXX")" || exit 1
  trap 'rm -rf "$home"' EXIT
  mkdir -p -m 700 "$home/.local/share" "$home/.config" "$home/.cache" "$home/run"
  export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" HARMOLADE_KEYRING_HOME="$home"
  dbus-run-session -- "$0" --inside-session "$@" 2> >(grep -v "Failed to set fd limit" >&2)
  exit $?
fi
shift

source "$(dirname "${BASH_SOURCE[0]}")/../support/start_keyring.sh"
start_keyring "$HOME/.cache/daemon.log" || skip "gnome-keyring-daemon did not start"

"$@"
status=$?
kill "$keyring_daemon" 2>/dev/null
wait "$keyring_daemon" 2>/dev/null
exit "$status"
