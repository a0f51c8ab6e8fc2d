#!/usr/bin/env bash
# Installs what is needed, then runs every test suite of the project (scripts/tests/*.sh,
# in name order). Each suite is a script of its own; this one reports them all.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || { echo "setup failed"; exit 1; }

passed=0; failed=0; failed_names=()
for suite in scripts/tests/*.sh; do
  name=$(basename "$suite" .sh)
  echo "=== suite $name"
  start=$(date +%s)
  if bash "$suite"; then
    passed=$((passed + 1)); status=ok
  else
    failed=$((failed + 1)); failed_names+=("$name"); status=FAILED
  fi
  echo "=== suite $name: $status ($(( $(date +%s) - start )) s)"
done
[ "$failed" -eq 0 ] || echo "failed suites: ${failed_names[*]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
