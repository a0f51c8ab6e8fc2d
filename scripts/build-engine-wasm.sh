#!/usr/bin/env bash
# Builds the engine's WebAssembly module (Debian's Emscripten, the repository's CMake) into
# build/engine-wasm and copies vorlin-engine.js and vorlin-engine.wasm to
# web/engine/generated/, where the front end loads them from.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs
jobs=${VORLIN_JOBS:-6}
build=build/engine-wasm

# -O2 throughout (the engine library too): Emscripten's recommended level for size and speed.
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" -j"$jobs" --target vorlin-engine

mkdir -p web/engine/generated
for f in vorlin-engine.js vorlin-engine.wasm; do
  # Copy only on change so that a watching dev server does not reload for nothing.
  cmp -s "$build/engine-module/$f" "web/engine/generated/$f" ||
    cp "$build/engine-module/$f" "web/engine/generated/$f"
done
echo "engine module: web/engine/generated/vorlin-engine.{js,wasm}"
