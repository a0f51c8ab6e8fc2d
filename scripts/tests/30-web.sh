#!/usr/bin/env bash
# The TypeScript side: type check, then the Vitest suites (unit, then browser end-to-end).
set -euo pipefail
cd "$(dirname "$0")/../.."
npx tsc -p tsconfig.json --noEmit
npx vitest run --project unit
npx vitest run --project e2e --passWithNoTests
