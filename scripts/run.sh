#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# With no camera configured yet, camera 1 is a simulated camera on loopback, in a data folder of
# its own, so a newcomer sees a camera answer and an operator's settings are never touched.
# CAMVELA_DEMO=0 starts with the operator's own data folder even when it has no camera yet.
# For the test suite: CAMVELA_SKIP_SETUP=1 installs nothing, CAMVELA_BUILD_DIR runs the programs of a
# build folder that is already built, CAMVELA_DEMO_DIR and CAMVELA_DEMO_ADDRESS move the demo's data
# folder and simulated camera.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${CAMVELA_SKIP_SETUP:-0}" != 1 ]; then
    "$root/scripts/setup.sh"
fi

if [ -n "${CAMVELA_BUILD_DIR:-}" ]; then
    build="$CAMVELA_BUILD_DIR"
else
    build="$root/build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCAMVELA_BUILD_TESTS=OFF -DCAMVELA_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target camvela camvela-camsim -j"$(nproc)"
fi
app="$build/app/camvela"
sim="$build/tools/camvela-camsim"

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
    exec "$app" "$@"
fi

demo="${CAMVELA_DEMO_DIR:-$build/demo-data}"
address="${CAMVELA_DEMO_ADDRESS:-127.0.0.2}"
mkdir -p "$demo/camvela/camvela-controller"
demo_settings="$demo/camvela/camvela-controller/settings.ini"
if [ ! -f "$demo_settings" ]; then
    cat >"$demo_settings" <<INI
[General]
startupcamera=1
statusbarshown=true

[cameraslist]
1\\cameratype=0
1\\cameraid=$address
1\\cameraname=Simulator
1\\devicename=camvela-camsim
1\\httpport=18080
1\\rtspport=18554
2\\cameratype=2
2\\cameraid=$address
2\\cameraname=Simulator ONVIF
2\\devicename=$address
2\\onvifport=18081
size=2
INI
elif ! grep -q '^startupcamera=' "$demo_settings"; then
    # A demo folder from an older run: camera 1 connects at start and the status bar shows.
    if grep -q '^\[General\]' "$demo_settings"; then
        sed -i 's/^\[General\]$/[General]\nstartupcamera=1\nstatusbarshown=true/' "$demo_settings"
    else
        printf '[General]\nstartupcamera=1\nstatusbarshown=true\n\n%s\n' "$(cat "$demo_settings")" >"$demo_settings"
    fi
fi
# Port 80 needs root; the demo camera serves its pictures on 18080 and camera 1 is told so. Its
# ONVIF side, on 18081, is camera 2: the same simulated camera, driven the other way.
"$sim" --address "$address" --http-port 18080 --rtsp-port 18554 --onvif-port 18081 --name "Simulated camera" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
echo "No camera configured yet: Camera1 is a SIMULATED camera (camvela-camsim on $address)."
if grep -q '^2\\cameratype=2' "$demo_settings"; then
    echo "Camera2 is the same simulated camera, driven over ONVIF (port 18081)."
fi
echo "Demo settings live in $demo. To set up your own cameras: CAMVELA_DEMO=0 scripts/run.sh"
XDG_DATA_HOME="$demo" "$app" "$@"
