#!/usr/bin/env bash
# Runs one libFuzzer target: http (the HTTP parser and router), osc (the OSC reader) or onvif (the
# SOAP reader, the reply readers and the Digest challenge reader). Builds it (with clang) unless
# --binary names one.
#   scripts/fuzz.sh http|osc|onvif [--seconds N] [--binary PATH] [--work DIR] [--jobs N]
# Prints the executions and the crashes found; exits non-zero when a crash was found.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() {
    echo "usage: scripts/fuzz.sh http|osc|onvif [--seconds N] [--binary PATH] [--work DIR] [--jobs N]" >&2
    exit 2
}

target=${1:-}
max_len=8192
case "$target" in
http)
    dict=http.dict
    seeds=("$root/fuzz/corpus")
    work="$root/build-fuzz/work"
    ;;
osc)
    # Datagrams beyond the reader's limit are refused before any parsing, so longer inputs teach nothing.
    dict=osc.dict
    seeds=("$root/fuzz/osc-corpus")
    work="$root/build-fuzz/work-osc"
    ;;
onvif)
    # Seeds: our own replies and the captured camera replies of the onvif npm package.
    dict=onvif.dict
    seeds=("$root/fuzz/onvif-corpus")
    captures="$root/node_modules/onvif/test/serverMockup"
    [ -d "$captures" ] && seeds+=("$captures")
    work="$root/build-fuzz/work-onvif"
    max_len=16384
    ;;
*) usage ;;
esac
shift

seconds=600
binary=""
jobs=1
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case "$1" in
    --seconds) seconds=$2 ;;
    --binary) binary=$2 ;;
    --work) work=$2 ;;
    --jobs) jobs=$2 ;;
    *) echo "unknown argument $1" >&2; usage ;;
    esac
    shift 2
done
[[ "$seconds" =~ ^[0-9]+$ && "$jobs" =~ ^[1-9][0-9]*$ ]] || usage

if [ -z "$binary" ]; then
    "$root/scripts/setup.sh"
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root/fuzz" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
    cmake --build "$root/build-fuzz" --target "fuzz_$target" -j2 >/dev/null
    binary="$root/build-fuzz/fuzz_$target"
fi

binary=$(realpath "$binary")
mkdir -p "$work/corpus" "$work/artifacts"
work=$(realpath "$work")
log="$work/fuzz.log"
# Leaks are still found; precise stacks on every allocation would cost most of the executions.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:fast_unwind_on_malloc=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
status=0
jobs_args=()
[ "$jobs" -gt 1 ] && jobs_args=(-jobs="$jobs" -workers="$jobs")
rm -f "$work"/fuzz-*.log
# With several jobs libFuzzer writes one log per job into the current folder.
cd "$work"
# New inputs go to the work folder's corpus; the seeds are only read.
"$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len="$max_len" -timeout=10 \
    -dict="$root/fuzz/$dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "${jobs_args[@]}" \
    "$work/corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
if [ "$jobs" -gt 1 ]; then cat "$work"/fuzz-*.log >>"$log" 2>/dev/null || true; fi

execs=$(grep -h 'stat::number_of_executed_units' "$log" | awk '{s+=$2} END {print s+0}')
crashes=$(find "$work/artifacts" -type f | wc -l)
echo "executions: $execs"
echo "crashes: $crashes"
echo "corpus: $(find "$work/corpus" -type f | wc -l) inputs"
if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    tail -40 "$log" >&2
    exit 1
fi
