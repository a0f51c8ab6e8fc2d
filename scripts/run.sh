#!/usr/bin/env bash
# Builds Vorlin (the engine's WebAssembly module, the front end that loads it, then the
# native host that embeds both) and starts the app window. Unless VORLIN_API_BASE names
# another server, the app is built against the local server, which is started too (on
# localhost:8790, data under $XDG_DATA_HOME/vorlin-server) and stopped with the app. Without
# a display (CI, a plain console) the app runs under a virtual one.
#
#   ./scripts/run.sh --second    a second copy beside a running one, as another person
#
# The second copy talks to the same server (started by the first: it starts none), with a
# session bus of its own (the app keeps one instance per session bus), its own HOME and XDG
# folders in a fresh temporary folder, removed when it ends, and its own gnome-keyring,
# unlocked with a random password, for its sign-in token. It runs the program the first
# built (building it only if there is none) on the same display.
set -euo pipefail
cd "$(dirname "$0")/.."
second=0
case "${1:-}" in
  "") ;;
  --second) second=1 ;;
  *) echo "usage: $0 [--second]" >&2; exit 2 ;;
esac
if [ "$second" -eq 1 ]; then
  export VORLIN_API_BASE="${VORLIN_API_BASE:-http://localhost:8790/api}"
  if [ "$VORLIN_API_BASE" = "http://localhost:8790/api" ] && ! (exec 3<>/dev/tcp/127.0.0.1/8790) 2>/dev/null; then
    echo "run: no server answers on localhost:8790; start ./scripts/run.sh first" >&2
    exit 1
  fi
  app="$PWD/build/host/src/vorlin"
  [ -x "$app" ] || app=$(bash scripts/setup.sh >&2 && scripts/build-app.sh | tail -n 1)
  home=$(mktemp -d -t vorlin-second.XXXXXXXX)
  trap 'rm -rf "$home"' EXIT
  export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run"
  mkdir -p -m 700 "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
  echo "run: a second person's copy in $home"
  # The keyring starts without the display, so that it never asks anything on screen.
  start_second='head -c 24 /dev/urandom | base64 |
      env -u DISPLAY gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
    exec "$0"'
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display; starting under xvfb-run"
    xvfb-run -a dbus-run-session -- sh -c "$start_second" "$app"
  else
    dbus-run-session -- sh -c "$start_second" "$app"
  fi
  exit
fi
bash scripts/setup.sh
local_server=0
if [ -z "${VORLIN_API_BASE:-}" ]; then
  local_server=1
  export VORLIN_API_BASE="http://localhost:8790/api"
fi
app=$(scripts/build-app.sh | tail -n 1)

# The local server runs as a session of its own (setsid: npx, tsx and the node process
# under them share its process group), so closing the app stops all of it and frees the
# port; a server left behind would silently serve the next run.
server_pid=""
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill -TERM -- "-$server_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 -- "-$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$server_pid" 2>/dev/null || true
  server_pid=""
}
if [ "$local_server" -eq 1 ]; then
  if (exec 3<>/dev/tcp/127.0.0.1/8790) 2>/dev/null; then
    echo "run: a server already answers on localhost:8790; using it"
  else
    trap stop_server EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    setsid npx tsx server/src/main.ts &
    server_pid=$!
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting under xvfb-run"
  xvfb-run -a dbus-run-session -- "$app"
else
  "$app"
fi
