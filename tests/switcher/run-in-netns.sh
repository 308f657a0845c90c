#!/bin/sh
# Runs a command in a network namespace of its own with only loopback up, so nothing it starts
# (OBS reaches for outside services at start) can send traffic off this machine.
# Exits 77 (skipped) where no such namespace can be made.
set -eu
if [ "$(id -u)" -eq 0 ]; then
    unshare_cmd="unshare -n"
else
    unshare_cmd="unshare -r -n"
fi
if ! $unshare_cmd sh -c 'ip link set lo up' 2>/dev/null; then
    echo "SKIP: no private network namespace with loopback can be made here"
    exit 77
fi
exec $unshare_cmd sh -c 'ip link set lo up && CAMVELA_NETNS=1 exec "$0" "$@"' "$@"
