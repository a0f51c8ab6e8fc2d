#!/usr/bin/env bash
# Builds Vorlin (the engine's WebAssembly module, the front end that loads it, then the
# native host that embeds both) and starts the app window. Unless VORLIN_API_BASE names
# another server, the app is built against the local server, which is started too (on
# localhost:8790, data under $XDG_DATA_HOME/vorlin-server) and stopped with the app. Without
# a display (CI, a plain console) the app runs under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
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
