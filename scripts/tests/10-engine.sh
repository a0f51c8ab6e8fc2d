#!/usr/bin/env bash
# The engine: GoogleTest suites natively and compiled to WebAssembly under node, then a
# short bounded run of every fuzz target under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
export NODE_PATH=/usr/share/nodejs

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$jobs" --target engine-tests
ctest --test-dir build/native -R '^engine-' --output-on-failure

emcmake cmake -S . -B build/wasm -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/wasm -j"$jobs" --target engine-tests
ctest --test-dir build/wasm -R '^engine-' --output-on-failure

# Fuzzers: clang with libFuzzer, ASan and UBSan; each runs for a bounded time.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORLIN_BUILD_HOST=OFF -DVORLIN_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer" >/dev/null
cmake --build build/fuzz -j"$jobs"
seconds=${VORLIN_FUZZ_SECONDS:-20}
# The targets run side by side, each one process (at most three at once, one per core);
# each reports when all are done, in name order, with the end of its output (more of it
# when it failed).
fuzzers=$((jobs < 3 ? jobs : 3))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=()
for f in build/fuzz/engine/*_fuzz; do
  [ -x "$f" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$fuzzers" ]; do wait -n || true; done
  name=$(basename "$f")
  names+=("$name")
  mkdir "$work/$name"
  # Inputs that once found a fault are read first (engine/fuzz/seeds/<target>/).
  seeds=()
  [ -d "engine/fuzz/seeds/$name" ] && seeds=("engine/fuzz/seeds/$name")
  (
    status=0
    "$f" -max_total_time="$seconds" -max_len=400000 -rss_limit_mb=4096 -timeout=20 \
      -artifact_prefix="$work/$name/" "$work/$name" "${seeds[@]}" -print_final_stats=0 \
      >"$work/$name.log" 2>&1 || status=$?
    echo "$status" >"$work/$name.status"
  ) &
done
wait
failed=0
for name in "${names[@]}"; do
  status=$(cat "$work/$name.status")
  echo "fuzz: $name for ${seconds}s: $([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)")"
  if [ "$status" -eq 0 ]; then tail -n 3 "$work/$name.log"; else tail -n 80 "$work/$name.log"; failed=1; fi
done
[ "$failed" -eq 0 ]
