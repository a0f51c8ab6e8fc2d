#!/usr/bin/env bash
# The native host: builds the front end and the host, runs the host's GoogleTest suites,
# then its real-window tests under a virtual display and a private D-Bus session.
set -euo pipefail
cd "$(dirname "$0")/../.."
# VORLIN_HOST_BUILD names another build folder (parallel checkouts and sessions).
build="${VORLIN_HOST_BUILD:-build/host}"

npx vite build --logLevel warn
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIN_BUILD_HOST=ON >/dev/null
cmake --build "$build" -j6 --target vorlin vorlin-startup-probe host-tests
cmake --build "$build" -j6 --target appconfig-tests
ctest --test-dir "$build" -L '^(host|appconfig)$' --output-on-failure
xvfb-run -a dbus-run-session -- ctest --test-dir "$build" -L '^window$' -j4 --output-on-failure
