#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests use, and nothing else.
# Quiet and quick when everything is already there. Extra package names given as arguments are
# installed too (scripts that need more than the build and tests, such as the screenshots).
set -euo pipefail

packages=(
    # toolchain
    cmake g++ ninja-build pkg-config
    # Qt 5.15 and the credential store
    qtbase5-dev qtbase5-dev-tools libqt5websockets5-dev qt5keychain-dev libsecret-1-0
    # cameras on serial lines (RS-232/RS-422, USB adapters)
    libqt5serialport5-dev
    # USB cameras where no kernel driver serves them
    libusb-1.0-0-dev
    # game controllers
    libsdl2-dev
    # a private Secret Service and D-Bus session for the tests
    gnome-keyring dbus dbus-daemon
    # the OBS client's test against the real OBS Studio: headless under Xvfb, in a network
    # namespace with only loopback up (ip for the loopback, unshare from util-linux)
    obs-studio xvfb iproute2 util-linux
    # the live preview: libvlc with its decoders and X11 video outputs, and FFmpeg's libraries for
    # the RTSP streams Debian's libvlc cannot open; ffmpeg for ffplay in the preview benchmark
    libvlc-dev vlc-plugin-base vlc-plugin-video-output
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
    # the preview's tests run on a private X server (xvfb-run needs xauth)
    xauth
    # the web server's HTTP parsing
    libhttp-parser-dev
    # the HTTP and OSC fuzz targets: clang with its libFuzzer runtime
    clang libclang-rt-14-dev
    # the OSC input's tests drive it and read its feedback with liblo's oscsend and oscdump
    liblo-tools
    # the browser remote's tests drive Debian's Chromium, headless
    chromium
    # the install test checks the desktop entry and the AppStream metainfo with the validators
    desktop-file-utils appstream
    "$@"
)

# npm fetches the pages' libraries and the browser test driver (package-lock.json). Where node comes
# with its own npm already, Debian's npm package would clash with it.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The exact versions of package-lock.json; after this the build needs no network.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ ! -d "$root/node_modules" ]; then
    echo "Installing the npm packages of package-lock.json"
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
fi
