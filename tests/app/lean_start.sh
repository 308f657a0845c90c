#!/usr/bin/env bash
# What the program maps at start on X11: no OpenGL integration and so no GL driver (a user who asks for
# an integration still gets it), and no FFmpeg, which is opened when a stream first plays.
# Usage: lean_start.sh <build folder that holds app/camvela>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'kill "${app:-}" 2>/dev/null || true; kill "${xvfb:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
# No credential store: the program starts without one.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent QT_LOGGING_RULES="camvela.app.info=true"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

exec 5>"$work/display"
Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 5>&-
if ! timeout 30 grep -m1 -q . < <(tail -n +1 -F "$work/display" 2>/dev/null); then
    echo "FAIL: Xvfb did not start"
    cat "$work/xvfb.log"
    exit 1
fi
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

# Saves the maps of a program started with the given QT_XCB_GL_INTEGRATION ("-" leaves it unset),
# read once its window is up.
maps_after_start() {
    local integration=$1 out="$work/run-$1.out"
    if [ "$integration" = - ]; then
        env -u QT_XCB_GL_INTEGRATION "$build/app/camvela" >"$out" 2>&1 &
    else
        QT_XCB_GL_INTEGRATION=$integration "$build/app/camvela" >"$out" 2>&1 &
    fi
    app=$!
    if ! timeout 60 grep -m1 -q "window shown" < <(tail -n +1 -F "$out" 2>/dev/null); then
        echo "FAIL: no window with QT_XCB_GL_INTEGRATION=$integration"
        cat "$out"
        exit 1
    fi
    cat "/proc/$app/maps" >"$work/maps"
    kill "$app"
    wait "$app" 2>/dev/null || true
}

failed=0
# integration setting, then whether Qt's GLX integration plugin may be mapped
for case in "- no" "xcb_glx yes"; do
    read -r integration expected <<<"$case"
    maps_after_start "$integration"
    mapped=no
    grep -q "libqxcb-glx-integration" "$work/maps" && mapped=yes
    if [ "$mapped" != "$expected" ]; then
        echo "FAIL: QT_XCB_GL_INTEGRATION=$integration: GLX integration mapped: $mapped, expected $expected"
        failed=1
    fi
    if [ "$expected" = no ] && grep -E "_dri\.so|libGLX_mesa|libLLVM" "$work/maps"; then
        echo "FAIL: a GL driver is mapped at start"
        failed=1
    fi
    if grep -E "libav(codec|format|util)|libswscale" "$work/maps"; then
        echo "FAIL: FFmpeg is mapped at start"
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "PASS: no GL integration at start unless asked for, no FFmpeg"
exit "$failed"
