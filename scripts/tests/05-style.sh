#!/usr/bin/env bash
# The house style: Prettier, ESLint and clang-format in check mode over the whole tree, and
# no import circle in web/ or server/. Then the kept fixtures, each of which must be
# rejected, so that a check that silently stopped working fails here too.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/format.sh --check
echo "style: the tree is in style"

fixtures=scripts/style-fixtures
expect_rejected() {
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then
    echo "style: the $what check accepted its misformatted fixture" >&2
    exit 1
  fi
}
expect_rejected Prettier npx prettier --check --ignore-path /dev/null "$fixtures/misformatted.ts"
expect_rejected ESLint npx eslint --no-ignore --max-warnings 0 "$fixtures/lint-error.ts"
expect_rejected clang-format clang-format --dry-run -Werror "$fixtures/misformatted.cpp"
expect_rejected import-circle npx depcruise "$fixtures/circle" --config .dependency-cruiser.cjs
echo "style: every fixture was rejected"
