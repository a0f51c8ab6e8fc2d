#!/usr/bin/env bash
# Runs a tryout in a network namespace of its own (the local server takes localhost:8790
# there) on a session bus of its own:
#   web/testing/tryout/tryout.sh sheet   the app and a second person in Chromium (sheet.ts)
#   web/testing/tryout/tryout.sh live    the app and a second copy of it (live.ts)
# Screenshots, each window's text and the commands' output: build/tryout/<name>/.
set -euo pipefail
cd "$(dirname "$0")/../../.."
case "${1:-}" in
  sheet | live) ;;
  *) echo "usage: $0 sheet|live" >&2; exit 2 ;;
esac
# What the commands would install, while there is a network: the namespace has none.
bash scripts/setup.sh
# A default route over the loopback: with none, GLib (and so the web view's navigator.onLine)
# takes the machine for offline.
exec unshare -rn sh -c 'ip link set lo up && ip route add default dev lo && exec dbus-run-session -- npx tsx "web/testing/tryout/$0.ts"' "$1"
