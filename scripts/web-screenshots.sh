#!/usr/bin/env bash
# Draws docs/screenshots/web-dark.png and docs/screenshots/web-light.png: the browser remote's full view
# in headless Chromium, served by the real web front with the test stand-in for the API handlers, inside
# a network namespace with only loopback up.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build"
# An existing build tree is used as it is configured; the stand-in server is one of its test programs.
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target camvela-webremote-fake -j"$(nproc)"

out="$root/docs/screenshots"
mkdir -p "$out"
CAMVELA_WEBREMOTE_FAKE="$build/tests/e2e/camvela-webremote-fake" QT_QPA_PLATFORM=offscreen \
    "$root/tests/switcher/run-in-netns.sh" node "$root/tests/e2e/screenshots.mjs" "$out"
