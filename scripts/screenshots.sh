#!/usr/bin/env bash
# Draws docs/screenshots/compact.png, advanced.png and preview.png (the main window), and
# preset-setting.png and pan-tilt-limit.png (two of its dialogs), under a virtual X server,
# connected to a simulated camera on loopback, in a throw-away data folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" xvfb xauth

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAMVELA_BUILD_TESTS=OFF -DCAMVELA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target camvela-screenshot camvela-camsim -j"$(nproc)"

out="$root/docs/screenshots"
mkdir -p "$out"
home=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

# VISCA 5678 as the app expects; HTTP on 80 for the device page needs root, else a high port
# (camera 1 is told that port).
address=127.0.0.60
http_port=80
[ "$(id -u)" -eq 0 ] || http_port=8060
"$build/tools/camvela-camsim" --address "$address" --visca-port 5678 --http-port "$http_port" --rtsp-port 8554 \
    --name "PTZ Camera 1080p" --serial "CV20-001284" >"$home/camsim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
    grep -q "VISCA on" "$home/camsim.log" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$home/camsim.log" >&2; exit 1; }
    sleep 0.1
done

for view in compact advanced preview; do
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" \
        xvfb-run -a -s "-screen 0 1600x1200x24" \
        "$build/app/camvela-screenshot" --camera "$address" --http-port "$http_port" --rtsp-port 8554 --name "Stage Left" \
        --view "$view" --screenshot "$out/$view.png"
    echo "wrote $out/$view.png"
done

for dialog in preset limit; do
    file=preset-setting.png
    [ "$dialog" = limit ] && file=pan-tilt-limit.png
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" \
        xvfb-run -a -s "-screen 0 1600x1200x24" \
        "$build/app/camvela-screenshot" --camera "$address" --http-port "$http_port" --name "Stage Left" \
        --view compact --dialog "$dialog" --screenshot "$out/$file"
    echo "wrote $out/$file"
done
