#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# With no camera configured yet, camera 1 is a simulated camera on loopback, in a data folder of
# its own, so a newcomer sees a camera answer and an operator's settings are never touched.
# CAMVELA_DEMO=0 starts with the operator's own data folder even when it has no camera yet.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAMVELA_BUILD_TESTS=OFF -DCAMVELA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target camvela camvela-camsim -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting Camvela on Qt's offscreen platform (nothing will be shown)."
    export QT_QPA_PLATFORM=offscreen
fi

settings="${XDG_DATA_HOME:-$HOME/.local/share}/camvela/camvela-controller/settings.ini"
configured=no
if [ -f "$settings" ] && grep -qE '^[0-9]+\\cameraid=' "$settings" \
    && grep -E '^[0-9]+\\cameraid=' "$settings" | grep -qv '=0\.0\.0\.0$'; then
    configured=yes
fi

if [ "$configured" = yes ] || [ "${CAMVELA_DEMO:-1}" = 0 ]; then
    exec "$build/camvela" "$@"
fi

demo="$build/demo-data"
mkdir -p "$demo/camvela/camvela-controller"
demo_settings="$demo/camvela/camvela-controller/settings.ini"
if [ ! -f "$demo_settings" ]; then
    cat >"$demo_settings" <<'INI'
[cameraslist]
1\cameratype=0
1\cameraid=127.0.0.2
1\cameraname=Simulator
1\devicename=camvela-camsim
1\httpport=18080
1\rtspport=18554
size=1
INI
fi
# Port 80 needs root; the demo camera serves its pictures on 18080 and camera 1 is told so.
"$build/tools/camvela-camsim" --address 127.0.0.2 --http-port 18080 --rtsp-port 18554 --name "Simulated camera" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
echo "No camera configured yet: Camera1 is a SIMULATED camera (camvela-camsim on 127.0.0.2)."
echo "Demo settings live in $demo. To set up your own cameras: CAMVELA_DEMO=0 scripts/run.sh"
XDG_DATA_HOME="$demo" "$build/camvela" "$@"
