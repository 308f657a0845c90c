#!/usr/bin/env bash
# Runs the ONVIF SOAP reader's fuzz target. Builds it (with clang) unless --binary names one.
#   scripts/fuzz-onvif.sh [--seconds N] [--binary PATH] [--work DIR]
# Prints the executions and the crashes found; exits non-zero when a crash was found.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=600
binary=""
work="$root/build-fuzz/work-onvif"
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done

if [ -z "$binary" ]; then
    "$root/scripts/setup.sh"
    cmake -S "$root/fuzz" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build-fuzz" --target fuzz_onvif -j2 >/dev/null
    binary="$root/build-fuzz/fuzz_onvif"
fi

binary=$(realpath "$binary")
mkdir -p "$work/corpus" "$work/artifacts"
work=$(realpath "$work")
log="$work/fuzz.log"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:fast_unwind_on_malloc=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
status=0
cd "$work"
# Seeds: our own replies and the captured camera replies of the onvif npm package.
captures="$root/node_modules/onvif/test/serverMockup"
[ -d "$captures" ] || captures=""
"$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=16384 -timeout=10 \
    -dict="$root/fuzz/onvif.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" "$root/fuzz/onvif-corpus" $captures >"$log" 2>&1 || status=$?

execs=$(grep -h 'stat::number_of_executed_units' "$log" | awk '{s+=$2} END {print s+0}')
crashes=$(find "$work/artifacts" -type f | wc -l)
echo "executions: $execs"
echo "crashes: $crashes"
echo "corpus: $(find "$work/corpus" -type f | wc -l) inputs"
if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    tail -40 "$log" >&2
    exit 1
fi
