#!/usr/bin/env bash
# Builds the engine's benchmarks natively (-O2) and prints each timed case as a ratio to
# its budget (the "target_ms" counter): 1.00 or less meets it. Not part of the test run.
#   scripts/bench-engine.sh [benchmark filter regex]   (default: every budgeted case)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/bench
cmake -S . -B "$dir" -G Ninja -DVORLIN_BUILD_HOST=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$dir" --target engine-bench -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Five repetitions, reported by their median: one run alone swings with whatever else the
# machine is doing at that moment.
"$dir/engine/engine-bench" --benchmark_filter="${1:-.}" --benchmark_min_time=0.3 \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
rows = json.load(open(sys.argv[1]))["benchmarks"]
budgeted = [r for r in rows if "target_ms" in r and r.get("aggregate_name") == "median"]
if not budgeted:
    sys.exit("no budgeted benchmarks ran")
print(f"{'benchmark':<34} {'label':<12} {'ms':>10} {'target':>8} {'ratio':>7}  counters")
worst = 0.0
for r in budgeted:
    ms = r["real_time"] * scale[r.get("time_unit", "ns")]
    ratio = ms / r["target_ms"]
    worst = max(worst, ratio)
    extra = " ".join(f"{k}={r[k]:g}" for k in ("lines_evaluated", "lines_parsed", "nonzero", "payments") if k in r)
    flag = "" if ratio <= 1 else "  OVER"
    name = r.get("run_name", r["name"])
    print(f"{name:<34} {r.get('label', ''):<12} {ms:>10.3f} {r['target_ms']:>8g} {ratio:>7.2f}  {extra}{flag}")
print(f"worst ratio: {worst:.2f}")
PY
