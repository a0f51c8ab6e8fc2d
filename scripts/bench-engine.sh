#!/usr/bin/env bash
# Builds the engine's benchmarks natively (-O2) and prints each budgeted case as a ratio to
# its budget: a time ("target_ms"), a multiple of the realistic sheet's cold evaluation,
# keystroke or resume in the same run ("target_x_cold", "target_x_keystroke",
# "target_x_resume"), or the heap the engine keeps ("target_mb"). 1.00 or less meets it.
# Not part of the test run.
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
rows = [r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"]
def ms(r):
    return r["real_time"] * scale[r.get("time_unit", "ns")]
def named(name):
    return next((ms(r) for r in rows if r.get("run_name", r["name"]) == name), None)
# Budgets given as multiples of the realistic sheet's figures in the same run.
bases = {"target_x_cold": named("BM_SheetCold/0"), "target_x_keystroke": named("BM_SheetKeystroke/0"),
         "target_x_resume": named("BM_SheetResume/0")}
bases_named = {"target_x_cold": "cold", "target_x_keystroke": "keystroke", "target_x_resume": "resume"}
printed = False
worst = 0.0
print(f"{'benchmark':<34} {'label':<18} {'figure':>10} {'target':>9} {'ratio':>7}  counters")
for r in rows:
    name = r.get("run_name", r["name"])
    if "target_mb" in r:
        figure, target, unit = r["heap_mb"], r["target_mb"], "MB"
    elif "target_ms" in r:
        figure, target, unit = ms(r), r["target_ms"], "ms"
    else:
        key = next((k for k in bases if k in r), None)
        if key is None or bases[key] is None:
            continue
        figure, target, unit = ms(r), r[key] * bases[key], f"{r[key]:g}×{bases_named[key]}"
    printed = True
    ratio = figure / target
    worst = max(worst, ratio)
    extra = " ".join(f"{k}={r[k]:g}" for k in ("lines_evaluated", "lines_parsed", "nonzero", "payments") if k in r)
    flag = "" if ratio <= 1 else "  OVER"
    label = r.get("label", "")
    figure_text = f"{figure:.3f}" + ("MB" if unit == "MB" else "")
    target_text = f"{target:.3g}" if unit in ("ms", "MB") else f"{target:.3g}"
    if unit not in ("ms", "MB"):
        # The multiple of the realistic sheet's figure, next to its limit.
        key = next(k for k in bases if k in r)
        extra = f"{figure / bases[key]:.1f}× the realistic {bases_named[key]} (≤ {r[key]:g}×) " + extra
    print(f"{name:<34} {label:<18} {figure_text:>10} {target_text:>9} {ratio:>7.2f}  {extra}{flag}")
if not printed:
    sys.exit("no budgeted benchmarks ran")
print(f"worst ratio: {worst:.2f}")
PY
