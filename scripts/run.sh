#!/usr/bin/env bash
# Builds Vorlin and runs it. Until the desktop app starts from here, this builds the
# engine and runs its test program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$(nproc)"
exec build/native/engine/engine-tests
