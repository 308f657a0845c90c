#!/usr/bin/env bash
# Every test must pass for a user who is not root. Run as root (as CI does), this runs the tests that
# open ports or files a normal user may not (the web API's cameras and the README's demo) once more as
# an unprivileged user, so a test that needs root fails the suite instead of passing unnoticed.
# Usage: normal_user.sh <build folder> <test program or script, relative to the build folder>...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
shift
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: already running as a normal user ($(id -un)); every test of the suite checks this run"
    exit 0
fi
user=nobody
group=$(id -gn "$user")
work=$(mktemp -d)
chmod 755 "$work"
chown "$user:$group" "$work"
trap 'rm -rf "$work"' EXIT

failed=0
for t in "$@"; do
    case "$t" in
    readme_demo) cmd=("$root/tests/app/readme_demo.sh" "$build") ;;
    *) cmd=("$build/$t") ;;
    esac
    echo "---- as $user: $t"
    # No D-Bus session of the user: the credential store is unreachable, which the program must survive.
    if ! setpriv --reuid="$user" --regid="$group" --clear-groups --reset-env \
        env HOME="$work" TMPDIR="$work" PATH="/usr/bin:/bin" QT_QPA_PLATFORM=offscreen \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/camvela-bus \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        "${cmd[@]}"; then
        echo "FAIL: $t as $user"
        failed=1
    fi
done
exit "$failed"
