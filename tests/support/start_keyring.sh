# Sourced by the scripts that run a program against a real gnome-keyring (bash, inside a private D-Bus
# session). start_keyring <log file> starts a gnome-keyring-daemon of the session, created and unlocked
# with a fixed password (so its file is encrypted), its output in the log file, and waits until it
# answers on the bus; its process id is then in keyring_daemon. When it does not come up, prints its log,
# ends it and returns 1: the caller fails or skips.
start_keyring() {
  local log="$1"
  printf '%s' "harmolade-test-keyring" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$log" 2>&1 &
  keyring_daemon=$!
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
      return 0
    fi
    kill -0 "$keyring_daemon" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log" >&2
  kill "$keyring_daemon" 2>/dev/null
  return 1
}
