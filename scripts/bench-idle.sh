#!/usr/bin/env bash
# The whole program's idle cost: app/camvela (Release) with camera 1 a simulated camera that is current and
# connected, its web server on, and one browser tab (bench/idle_browser.py) polling the page's four status
# routes every 500 ms. After the program has settled, CPU (utime+stime of all its threads, % of one core)
# and RSS are sampled over the measured time, with context switches per thread as the wake-ups by source.
#   scripts/bench-idle.sh [--build DIR] [--seconds 60] [--settle 10] [--platform xvfb|offscreen]
#                         [--profile DIR]
# --build takes any tree's build folder; one already configured is only built (its own sources), an
#   empty one is configured here as Release. Default: build-bench of this tree.
# --platform xvfb (default) runs on a private X server with the xcb platform, as on a desktop;
#   offscreen uses Qt's offscreen platform.
# --profile DIR, after the measurement: perf record -g (30 s), strace -c -f (30 s), smaps_rollup and
#   pmap -x of the program, written to DIR.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
seconds=60
settle=10
platform=xvfb
profile=
args=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --platform) platform=$2; shift 2 ;;
    --profile) profile=$(realpath -m "$2"); shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done
case "$platform" in xvfb | offscreen) ;; *) echo "--platform is xvfb or offscreen" >&2; exit 2 ;; esac

# A desktop session has a session bus and an unlocked Secret Service; so does the measured run.
if [ -z "${CAMVELA_BENCH_IDLE_SESSION:-}" ]; then
    "$root/scripts/setup.sh" xvfb xauth dbus gnome-keyring python3 curl ${profile:+linux-perf strace procps}
    export CAMVELA_BENCH_IDLE_SESSION=1
    exec dbus-run-session -- "$root/scripts/with-test-keyring.sh" "$root/scripts/bench-idle.sh" "${args[@]}"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAMVELA_BUILD_TESTS=OFF "${launcher[@]}" \
        >/dev/null
fi
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" \
    || echo "warning: $build is not a Release build" >&2
cmake --build "$build" --target camvela camvela-camsim -j2 >/dev/null
app="$build/app/camvela"
sim="$build/tools/camvela-camsim"

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
cam=127.0.0.71
visca_port=$(pick_port "$cam" 15678)
http_port=$(pick_port "$cam" 18480)
rtsp_port=$(pick_port "$cam" 18554)
web_port=$(pick_port 127.0.0.1 18580)

"$sim" --address "$cam" --visca-port "$visca_port" --http-port "$http_port" --rtsp-port "$rtsp_port" \
    --name "Idle bench camera" >"$tmp/camsim.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do port_free "$cam" "$visca_port" || break; sleep 0.1; done

# A user of its own: camera 1 is the simulator and connects at start, the web server listens on loopback.
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
export XDG_CACHE_HOME="$tmp/home/.cache"
data="$XDG_DATA_HOME/camvela/camvela-controller"
mkdir -p "$data" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
cat >"$data/settings.ini" <<INI
[General]
startupcamera=1
statusbarshown=true
startuponlaunch=true
servernic=127.0.0.1
serverportnum=$web_port

[cameraslist]
1\\cameratype=0
1\\cameraid=$cam
1\\cameraname=Simulator
1\\devicename=camvela-camsim
1\\viscaport=$visca_port
1\\httpport=$http_port
1\\rtspport=$rtsp_port
size=1
INI

if [ "$platform" = xvfb ]; then
    exec 5>"$tmp/display"
    Xvfb -displayfd 5 -nolisten tcp -screen 0 1920x1080x24 >"$tmp/xvfb.log" 2>&1 &
    pids+=("$!")
    exec 5>&-
    for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
    [ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; exit 1; }
    DISPLAY=":$(head -n1 "$tmp/display")"
    export DISPLAY
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
else
    export QT_QPA_PLATFORM=offscreen
    unset DISPLAY WAYLAND_DISPLAY
fi

"$app" >"$tmp/app.out" 2>&1 &
app_pid=$!
pids+=("$app_pid")

# Ready once camera 1 is current and its first status cycle has reported its focus mode.
info=
for _ in $(seq 300); do
    info=$(curl -fsS "http://127.0.0.1:$web_port/cam/getCurrentCamInfo" 2>/dev/null || true)
    grep -Eq '"camIndex": ?0[,}[:space:]]' <<<"$info" && grep -Eq '"focusAuto": ?true' <<<"$info" && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if ! grep -Eq '"camIndex": ?0[,}[:space:]]' <<<"$info"; then
    echo "camera 1 did not become current and connected; program output:" >&2
    cat "$tmp/app.out" >&2
    exit 1
fi

python3 "$root/bench/idle_browser.py" --port "$web_port" >"$tmp/browser.out" 2>&1 &
browser_pid=$!
pids+=("$browser_pid")
sleep "$settle"

cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$app_pid/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status"; }
# Per thread: name and voluntary+involuntary context switches, one line each.
switches() {
    for task in /proc/"$app_pid"/task/*; do
        printf '%s %s %s\n' "${task##*/}" "$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status")" \
            "$(tr ' ' '_' <"$task/comm")"
    done 2>/dev/null
}

switches >"$tmp/switches.before"
start_ticks=$(cpu_ticks)
start_ns=$(date +%s%N)
rss_sum=0
rss_max=0
samples=0
end=$((start_ns + seconds * 1000000000))
while [ "$(date +%s%N)" -lt "$end" ]; do
    rss=$(rss_kb)
    rss_sum=$((rss_sum + rss))
    [ "$rss" -gt "$rss_max" ] && rss_max=$rss
    samples=$((samples + 1))
    sleep 1
done
end_ticks=$(cpu_ticks)
end_ns=$(date +%s%N)
switches >"$tmp/switches.after"
kill -0 "$app_pid" 2>/dev/null || { echo "the program ended during the measurement" >&2; cat "$tmp/app.out" >&2; exit 1; }

hz=$(getconf CLK_TCK)
echo "program: $app ($platform platform)"
awk -v t="$((end_ticks - start_ticks))" -v hz="$hz" -v ns="$((end_ns - start_ns))" \
    'BEGIN { printf "cpu: %.2f %% of a core (%.2f s over %.1f s)\n", 100 * t / hz / (ns / 1e9), t / hz, ns / 1e9 }'
# What ps shows as %CPU: the whole run's average, start-up included.
read -r uptime _ </proc/uptime
awk -v t="$end_ticks" -v hz="$hz" -v up="$uptime" -v st="$(awk '{ sub(/^.*\) /, ""); print $20 }' "/proc/$app_pid/stat")" \
    'BEGIN { life = up - st / hz; printf "cpu since start: %.2f %% of a core (%.2f s over %.0f s, start-up included)\n", 100 * t / hz / life, t / hz, life }'
awk -v s="$rss_sum" -v n="$samples" -v m="$rss_max" \
    'BEGIN { printf "rss: mean %.1f MiB, max %.1f MiB (%d samples)\n", s / n / 1024, m / 1024, n }'
echo "wake-ups per second by thread (context switches):"
awk -v secs="$(((end_ns - start_ns) / 1000000))" '
    NR == FNR { before[$1] = $2; next }
    { n = $2 - before[$1]; rate[$3] += n * 1000 / secs; total += n * 1000 / secs }
    END { for (name in rate) printf "  %-20s %7.1f\n", name, rate[name]; printf "  %-20s %7.1f\n", "(all)", total }
' "$tmp/switches.before" "$tmp/switches.after" | sort -k2 -n -r

if [ -n "$profile" ]; then
    mkdir -p "$profile"
    cat "/proc/$app_pid/smaps_rollup" >"$profile/smaps_rollup.txt"
    pmap -x "$app_pid" >"$profile/pmap.txt"
    cat "/proc/$app_pid/smaps" >"$profile/smaps.txt"
    cat "/proc/$app_pid/task/"*/comm >"$profile/threads.txt"
    perf record -g -o "$profile/perf.data" -p "$app_pid" -- sleep 30 >/dev/null 2>&1 || echo "perf record failed" >&2
    perf report -i "$profile/perf.data" --stdio --no-children >"$profile/perf-report.txt" 2>/dev/null || true
    timeout -s INT 30 strace -c -f -p "$app_pid" -o "$profile/strace.txt" 2>/dev/null || true
    echo "profile written to $profile"
fi

kill -TERM "$browser_pid"
wait "$browser_pid" || true
cat "$tmp/browser.out"
