#!/usr/bin/env bash
# The README's run command, demo path, without a display and without installing anything: the
# window must come up with the simulated camera 1 connected and the status bar shown.
# Usage: readme_demo.sh <build folder that holds app/camvela and tools/camvela-camsim>
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
work=$(mktemp -d)
out="$work/run.out"
trap 'kill -TERM -- "-$runner" 2>/dev/null || true; wait "$runner" 2>/dev/null || true; rm -rf "$work"' EXIT

# A user with no settings yet; no display, so run.sh must choose the offscreen platform itself.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export CAMVELA_SKIP_SETUP=1 CAMVELA_BUILD_DIR="$build" CAMVELA_DEMO_DIR="$work/demo"
export CAMVELA_DEMO_ADDRESS=127.0.0.93 QT_LOGGING_RULES="camvela.app.info=true"

setsid "$root/scripts/run.sh" >"$out" 2>&1 &
runner=$!

# Waits for a line in a file (tail follows it as it grows); fails after the time given.
expect() {
    local file=$1 pattern=$2
    if ! timeout 60 grep -m1 -q -- "$pattern" < <(tail -n +1 -F "$file" 2>/dev/null); then
        echo "FAIL: no '$pattern' in $file"
        echo "---- run output"
        cat "$out"
        exit 1
    fi
}

expect "$out" "No display found: starting Camvela on Qt's offscreen platform"
expect "$out" "Camera1 is a SIMULATED camera (camvela-camsim on 127.0.0.93)"
expect "$out" "window shown"
applog="$work/demo/camvela/camvela-controller/app.log"
expect "$applog" "Connected"
expect "$out" "status bar shown"
# Camera 2 is the simulator's ONVIF side, watched in the background like every configured camera.
expect "$out" "Camera2 is the same simulated camera, driven over ONVIF"
expect "$out" "connected to ONVIF camera"
echo "PASS: the demo window came up with camera 1 connected and its ONVIF side as camera 2"
