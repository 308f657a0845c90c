#!/bin/sh
# Runs the browser tests with node's test runner inside a network namespace with only loopback up.
# Exits 77 (skipped) with the reason where Chromium or the test driver is not installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
chromium=${CAMVELA_CHROMIUM:-/usr/lib/chromium/chromium}
if [ ! -x "$chromium" ]; then
    echo "SKIP: Chromium is not installed (scripts/setup.sh installs Debian's chromium)"
    exit 77
fi
if [ ! -f "$root/node_modules/playwright-core/package.json" ]; then
    echo "SKIP: playwright-core is not installed (scripts/setup.sh runs npm ci)"
    exit 77
fi
export CAMVELA_CHROMIUM="$chromium"
exec "$root/tests/switcher/run-in-netns.sh" node --test --test-concurrency=1 "$@"
