#!/usr/bin/env bash
# Runs tryout.ts in a network namespace of its own (the local server takes localhost:8790
# there) with a session bus of its own. Screenshots and the run's log: build/tryout/.
set -euo pipefail
cd "$(dirname "$0")/../../../../.."
exec unshare -rn sh -c 'ip link set lo up && exec dbus-run-session -- npx tsx web/screens/sheet/testing/tryout/tryout.ts'
