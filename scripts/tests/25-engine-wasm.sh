#!/usr/bin/env bash
# The engine's WebAssembly module for the web view, which the TypeScript suites after
# this one load; also the native sheet-eval those suites compare it with.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-engine-wasm.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"${VORLIN_JOBS:-6}" --target sheet-eval
