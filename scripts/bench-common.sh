# shellcheck shell=bash
# Sourced by the benchmark scripts: a scratch folder and the processes started, cleaned up on exit,
# and free loopback ports.
tmp=$(mktemp -d)
chmod 755 "$tmp"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# port_free HOST PORT: nothing listens there.
port_free() { ! (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }
# pick_port HOST FIRST: the first free port from FIRST on.
pick_port() {
    local host=$1 p=$2
    while ! port_free "$host" "$p"; do p=$((p + 1)); done
    echo "$p"
}
