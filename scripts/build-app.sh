#!/usr/bin/env bash
# Builds the app in build/host: the engine's WebAssembly module, the front end that loads it
# (talking to VORLIN_API_BASE; the product server when it is unset) and the native host that
# embeds both. Prints the executable's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-engine-wasm.sh >/dev/null
web_dist="$PWD/build/web-dist"
VORLIN_API_BASE="${VORLIN_API_BASE:-}" npx vite build --logLevel warn --outDir "$web_dist" --emptyOutDir
# The folder is named on every run: a build folder configured by another command keeps
# whatever folder it was given last.
cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIN_BUILD_HOST=ON \
  -DVORLIN_WEB_DIST="$web_dist" >/dev/null
cmake --build build/host -j6 --target vorlin >&2
echo "$PWD/build/host/src/vorlin"
