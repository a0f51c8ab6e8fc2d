#!/usr/bin/env bash
# Applies the house style to the whole tree: Prettier and ESLint's fixes on the TypeScript
# of web/ and server/, clang-format on the C++ of engine/ and src/.
#   scripts/format.sh           format everything
#   scripts/format.sh --check   change nothing; fail on the first file out of style
#                               (what CI runs, through scripts/tests/05-style.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
[ "${1:-}" = "--check" ] && check=1

prettier_paths=(web server '*.ts' '*.js' '*.cjs' '*.json')
cpp_files() { git ls-files -co --exclude-standard -- 'engine/*.cpp' 'engine/*.hpp' 'engine/*.h' \
  'src/*.cpp' 'src/*.hpp' 'src/*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done; }

if [ "$check" -eq 1 ]; then
  npx prettier --check --log-level warn "${prettier_paths[@]}"
  npx eslint --max-warnings 0 .
  cpp_files | xargs -r clang-format --dry-run -Werror
  npx depcruise web server --config .dependency-cruiser.cjs --output-type err
else
  npx prettier --write --log-level warn "${prettier_paths[@]}"
  npx eslint --fix .
  cpp_files | xargs -r clang-format -i
fi
