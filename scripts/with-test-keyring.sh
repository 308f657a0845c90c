#!/usr/bin/env bash
# Runs a command with a throw-away, unlocked Secret Service keyring on the current D-Bus session.
set -euo pipefail
keyring_home=$(mktemp -d)
trap 'kill "${GNOME_KEYRING_PID:-}" 2>/dev/null || true; rm -rf "$keyring_home"' EXIT
mkdir -m 700 "$keyring_home/runtime"
export XDG_RUNTIME_DIR="$keyring_home/runtime"
eval "$(XDG_DATA_HOME="$keyring_home/data" HOME="$keyring_home" \
    gnome-keyring-daemon --unlock --components=secrets <<<"camvela-test" | sed 's/^/export /')"
"$@"
