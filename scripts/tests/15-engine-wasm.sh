#!/usr/bin/env bash
# The engine's WebAssembly module for the web view, which the TypeScript suites after this
# one load, and the native sheet-eval those suites compare it with, built from the same
# sources at the same moment.
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${VORLIN_NATIVE_BUILD:-build/native}
scripts/build-engine-wasm.sh
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native" -j"${VORLIN_JOBS:-6}" --target sheet-eval
