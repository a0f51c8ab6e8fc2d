#!/usr/bin/env bash
# The native host: builds the engine's module, the front end and the host, runs the host's
# GoogleTest suites, then its real-window tests under a virtual display and a private D-Bus
# session.
set -euo pipefail
cd "$(dirname "$0")/../.."
# VORLIN_HOST_BUILD names another build folder (parallel checkouts and sessions).
build="${VORLIN_HOST_BUILD:-build/host}"
# The front end is built inside that folder too, so parallel builds do not embed each
# other's half-written output.
case "$build" in /*) web_dist="$build/web-dist" ;; *) web_dist="$PWD/$build/web-dist" ;; esac

# The page loads the engine's module before anything else: a missing or stale one would
# fail the window tests for the wrong reason. (A no-op when it is up to date.)
scripts/build-engine-wasm.sh
# Built against the local server's address, the one plain-HTTP address the permission sets
# allow, where the window tests put their stand-ins.
VORLIN_API_BASE=http://localhost:8790/api npx vite build --mode test --logLevel warn --outDir "$web_dist" --emptyOutDir
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIN_BUILD_HOST=ON \
  -DVORLIN_WEB_DIST="$web_dist" >/dev/null
cmake --build "$build" -j6 --target vorlin vorlin-startup-probe host-tests
cmake --build "$build" -j6 --target appconfig-tests
ctest --test-dir "$build" -L '^(host|appconfig)$' --output-on-failure
# A window case that could not reach the virtual display is tried again (seen rarely when
# cases start side by side); a case that fails on its own merits fails every try.
# VORLIN_WINDOW_TRIES=1 switches the retry off.
tries="${VORLIN_WINDOW_TRIES:-3}"
xvfb-run -a dbus-run-session -- ctest --test-dir "$build" -L '^window$' -j4 --repeat until-pass:"$tries" --output-on-failure
