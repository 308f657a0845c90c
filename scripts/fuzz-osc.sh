#!/usr/bin/env bash
# Runs the OSC reader's fuzz target. Builds it (with clang) unless --binary names one.
#   scripts/fuzz-osc.sh [--seconds N] [--binary PATH] [--work DIR]
# Prints the executions and the crashes found; exits non-zero when a crash was found.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=600
binary=""
work="$root/build-fuzz/work-osc"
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
    cmake --build "$root/build-fuzz" --target fuzz_osc -j2 >/dev/null
    binary="$root/build-fuzz/fuzz_osc"
fi

binary=$(realpath "$binary")
mkdir -p "$work/corpus" "$work/artifacts"
work=$(realpath "$work")
log="$work/fuzz.log"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:fast_unwind_on_malloc=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
status=0
cd "$work"
# Datagrams beyond the reader's limit are refused before any parsing, so longer inputs teach nothing.
"$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=8192 -timeout=10 \
    -dict="$root/fuzz/osc.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" "$root/fuzz/osc-corpus" >"$log" 2>&1 || status=$?

execs=$(grep -h 'stat::number_of_executed_units' "$log" | awk '{s+=$2} END {print s+0}')
crashes=$(find "$work/artifacts" -type f | wc -l)
echo "executions: $execs"
echo "crashes: $crashes"
echo "corpus: $(find "$work/corpus" -type f | wc -l) inputs"
if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    tail -40 "$log" >&2
    exit 1
fi
