#!/usr/bin/env bash
# Builds Vorlin (the front end, then the native host that embeds it) and starts the app
# window. Without a display (CI, a plain console) it runs under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
npx vite build --logLevel warn
cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIN_BUILD_HOST=ON >/dev/null
cmake --build build/host -j6 --target vorlin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting under xvfb-run"
  exec xvfb-run -a dbus-run-session -- build/host/src/vorlin
fi
exec build/host/src/vorlin
