#!/usr/bin/env bash
# Installs Vorlin for the current user (or into another prefix): the program as
# <prefix>/bin/vorlin, its icons, and the desktop entry that makes the desktop hand
# "vorlin:" links to it. An installed copy whose program the user may write updates itself.
#   scripts/install.sh [--prefix DIR] [--binary FILE]
# --prefix defaults to ~/.local; without --binary the app is built first (scripts/build-app.sh,
# against the product server unless VORLIN_API_BASE names another).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$HOME/.local"
binary=""
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --binary) binary="$2"; shift 2 ;;
    *) echo "usage: scripts/install.sh [--prefix DIR] [--binary FILE]" >&2; exit 2 ;;
  esac
done
case "$prefix" in /*) ;; *) prefix="$PWD/$prefix" ;; esac
[ -n "$binary" ] || binary=$(scripts/build-app.sh | tail -n 1)

app_id=$(sed -n 's/^ *"identifier": *"\([^"]*\)".*/\1/p' app-config/vorlin.conf.json)
install -Dm755 "$binary" "$prefix/bin/vorlin"
for size in 32x32 128x128; do
  install -Dm644 "app-config/icons/$size.png" "$prefix/share/icons/hicolor/$size/apps/$app_id.png"
done
install -Dm644 "app-config/icons/128x128@2x.png" "$prefix/share/icons/hicolor/256x256/apps/$app_id.png"

# The entry names the program by its absolute path, quoted as desktop entries quote: inside
# the quotes " ` $ take two backslashes and a backslash four (the value's own escapes come
# first).
q="$prefix/bin/vorlin"
q=${q//\\/\\\\\\\\}
q=${q//\"/\\\\\"}
q=${q//\`/\\\\\`}
q=${q//\$/\\\\\$}
entry="$prefix/share/applications/$app_id.desktop"
mkdir -p "$(dirname "$entry")"
while IFS= read -r line; do
  case "$line" in
    Exec=*) printf 'Exec="%s" %%U\n' "$q" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < app-config/com.yuxo.vorlin.desktop > "$entry"
chmod 644 "$entry"
update-desktop-database "$prefix/share/applications"
if command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor" || true
fi
xdg-mime default "$app_id.desktop" x-scheme-handler/vorlin
echo "install: $prefix/bin/vorlin, opening vorlin: links"
