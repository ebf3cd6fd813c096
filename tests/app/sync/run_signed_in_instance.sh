#!/usr/bin/env bash
# Runs a program as another computer's user would: HOME and every XDG folder inside the given home, a
# private D-Bus session bus, and a gnome-keyring-daemon of its own (created and unlocked with a fixed
# password) that holds the given session token where the application keeps it, as after an earlier
# sign-in. Usage: run_signed_in_instance.sh <home> <session token> <program> [arguments…]
set -uo pipefail

if [ "${1:-}" != "--inside-session" ]; then
  home="$1"
  shift
  mkdir -p -m 700 "$home/.local/share" "$home/.config" "$home/.cache" "$home/run"
  export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
  exec dbus-run-session -- "$0" --inside-session "$@"
fi
shift
token="$1"
shift

source "$(dirname "${BASH_SOURCE[0]}")/../../support/start_keyring.sh"
trap 'kill "${keyring_daemon:-}" 2>/dev/null' EXIT
if ! start_keyring "$HOME/.cache/keyring.log"; then
  echo "gnome-keyring-daemon did not start" >&2
  exit 1
fi

# The attributes the application's secret store files its items under.
printf '%s' "$token" |
  secret-tool store --label="Harmolade session" service org.harmolade.Harmolade account session.token || exit 1

"$@"
