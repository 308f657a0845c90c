#!/usr/bin/env bash
# Runs the HTTP parser and router fuzz target. Builds it (with clang) unless --binary names one.
#   scripts/fuzz-http.sh [--seconds N] [--binary PATH] [--work DIR] [--jobs N]
# Prints the executions and the crashes found; exits non-zero when a crash was found.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=600
binary=""
work="$root/build-fuzz/work"
jobs=1
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done

if [ -z "$binary" ]; then
    "$root/scripts/setup.sh"
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root/fuzz" -B "$root/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
    cmake --build "$root/build-fuzz" --target fuzz_http -j2 >/dev/null
    binary="$root/build-fuzz/fuzz_http"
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
"$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=8192 -timeout=10 \
    -dict="$root/fuzz/http.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "${jobs_args[@]}" \
    "$work/corpus" "$root/fuzz/corpus" >"$log" 2>&1 || status=$?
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
