#!/usr/bin/env bash
# The web server's figures: requests per second and latency with keep-alive (wrk, 50 connections)
# for /cam/getCurrentCamInfo through HttpServerWrapper and the application's camera handler, with a
# simulated camera current, beside nginx (one worker) serving the same bytes on another loopback port
# in the same run; then /cam/control request-to-VISCA-packet latency while 50 clients poll; then the
# server's memory while 200 keep-alive clients stay connected and 100 clients send their headers one
# byte a second.
#   scripts/bench-http.sh [--seconds 10] [--rounds 2] [--memory-seconds 30] [--samples 1000] [--profile]
# With --profile, one more wrk run against ours is recorded with perf (where the server's time goes)
# and another counted with strace (system calls per request).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=10
rounds=2
memory_seconds=30
samples=1000
connections=50
profile=no
while [ $# -gt 0 ]; do
    case "$1" in
    --profile) profile=yes; shift ;;
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --memory-seconds) memory_seconds=$2; shift 2 ;;
    --samples) samples=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done

extra=()
[ "$profile" = yes ] && extra=(linux-perf strace)
"$root/scripts/setup.sh" wrk nginx-light curl "${extra[@]}"
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

build="$root/build-bench"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAMVELA_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target bench_http_server bench_http_clients bench_cam_control camvela-camsim -j2 >/dev/null

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
ours_port=$(pick_port 127.0.0.1 18180)
nginx_port=$(pick_port 127.0.0.1 $((ours_port + 1)))
path=/cam/getCurrentCamInfo
# Camera 1 is the simulator tool, current while wrk runs; camera 2 is hosted by the latency
# client, which has the server switch to it.
cam1=127.0.0.61
cam2=127.0.0.62
cam_ports="$(pick_port "$cam1" 18280):$(pick_port "$cam1" 18380)"
relay_port=$(pick_port 127.0.0.1 $((nginx_port + 1)))

"$build/tools/camvela-camsim" --address "$cam1" --visca-port "${cam_ports%%:*}" --http-port "${cam_ports##*:}" \
    >"$tmp/camsim.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do (exec 3<>"/dev/tcp/$cam1/${cam_ports%%:*}") 2>/dev/null && break; sleep 0.1; done

# Ours, kept off any session bus so no credential store is asked.
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$build/bench/bench_http_server" --port "$ours_port" \
    --camera "$cam1:$cam_ports" --camera "$cam2:$cam_ports" --select 1 \
    --relay "$relay_port:$cam2:${cam_ports%%:*}" >"$tmp/ours.log" 2>&1 &
ours_pid=$!
pids+=("$ours_pid")
for _ in $(seq 100); do grep -q listening "$tmp/ours.log" && break; sleep 0.1; done
grep -q listening "$tmp/ours.log" || { cat "$tmp/ours.log" >&2; exit 1; }

# The answer settles once the camera's first status cycle has reported its focus mode.
mkdir -p "$tmp/www/cam"
for _ in $(seq 200); do
    curl -fsS "http://127.0.0.1:$ours_port$path" >"$tmp/www$path"
    grep -q '"focusAuto": true' "$tmp/www$path" && break
    sleep 0.1
done
grep -q '"camIndex": 0' "$tmp/www$path" || { echo "camera 1 is not current" >&2; exit 1; }
chmod -R a+rX "$tmp/www"

cat >"$tmp/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $tmp/nginx.pid;
error_log $tmp/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    keepalive_requests 1000000;
    client_body_temp_path $tmp/nginx-body;
    proxy_temp_path $tmp/nginx-proxy;
    fastcgi_temp_path $tmp/nginx-fastcgi;
    uwsgi_temp_path $tmp/nginx-uwsgi;
    scgi_temp_path $tmp/nginx-scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        root $tmp/www;
        default_type application/json;
    }
}
CONF
"$nginx_bin" -p "$tmp" -c "$tmp/nginx.conf" 2>"$tmp/nginx-start.log" &
pids+=("$!")
for _ in $(seq 100); do port_free 127.0.0.1 "$nginx_port" || break; sleep 0.1; done

ours_body=$(curl -fsS "http://127.0.0.1:$ours_port$path")
nginx_body=$(curl -fsS "http://127.0.0.1:$nginx_port$path")
[ "$ours_body" = "$nginx_body" ] || { echo "the two servers answer different bodies" >&2; exit 1; }
echo "body: $(printf '%s' "$ours_body" | wc -c) bytes, same from both servers"

run_wrk() {
    wrk -t2 -c"$connections" -d"${seconds}s" --latency "http://127.0.0.1:$1$path" >"$tmp/wrk.txt"
    local rps p50 p90 p99 errors
    rps=$(awk '/^Requests\/sec:/ {print $2}' "$tmp/wrk.txt")
    p50=$(awk '$1 == "50%" {print $2}' "$tmp/wrk.txt")
    p90=$(awk '$1 == "90%" {print $2}' "$tmp/wrk.txt")
    p99=$(awk '$1 == "99%" {print $2}' "$tmp/wrk.txt")
    errors=$(grep -E 'Socket errors|Non-2xx' "$tmp/wrk.txt" | tr '\n' ' ' || true)
    echo "$rps $p50 $p90 $p99 ${errors:-no errors}"
}

echo "wrk: 2 threads, $connections keep-alive connections, ${seconds}s per run, $rounds rounds"
best_ours=0
best_nginx=0
for round in $(seq "$rounds"); do
    read -r rps p50 p90 p99 rest < <(run_wrk "$ours_port")
    echo "round $round ours:  $rps req/s  p50 $p50  p90 $p90  p99 $p99  $rest"
    best_ours=$(awk -v a="$best_ours" -v b="$rps" 'BEGIN {print (b > a) ? b : a}')
    read -r rps p50 p90 p99 rest < <(run_wrk "$nginx_port")
    echo "round $round nginx: $rps req/s  p50 $p50  p90 $p90  p99 $p99  $rest"
    best_nginx=$(awk -v a="$best_nginx" -v b="$rps" 'BEGIN {print (b > a) ? b : a}')
done
awk -v o="$best_ours" -v n="$best_nginx" \
    'BEGIN {printf "throughput: ours %.0f req/s, nginx %.0f req/s, ratio %.2f (best round each)\n", o, n, o / n}'

if [ "$profile" = yes ]; then
    echo "profile of ours under wrk (perf, self time by library and symbol, top 30):"
    perf record -q -F 999 -g -o "$tmp/perf.data" -p "$ours_pid" -- sleep "$seconds" >/dev/null 2>&1 &
    perf_pid=$!
    wrk -t2 -c"$connections" -d"${seconds}s" "http://127.0.0.1:$ours_port$path" >/dev/null
    wait "$perf_pid" || true
    # awk reads to the end: a reader that stops early would end the script through pipefail.
    perf report -i "$tmp/perf.data" --stdio --no-children -g none --sort dso,sym 2>/dev/null \
        | awk '/^ +[0-9.]+%/ && ++n <= 30'
    echo "by library:"
    perf report -i "$tmp/perf.data" --stdio --no-children -g none --sort dso 2>/dev/null | awk '/^ +[0-9.]+%/ && ++n <= 8'
    echo "system calls of ours per request (strace -c over a ${seconds}s wrk run):"
    strace -c -f -o "$tmp/strace.txt" -p "$ours_pid" &
    strace_pid=$!
    sleep 0.5
    requests=$(wrk -t2 -c"$connections" -d"${seconds}s" "http://127.0.0.1:$ours_port$path" \
        | awk '/requests in/ {print $1}')
    kill -INT "$strace_pid"
    wait "$strace_pid" 2>/dev/null || true
    awk -v n="$requests" 'NR > 2 && $1 ~ /^[0-9.]+$/ && $4 ~ /^[0-9]+$/ {
        name = $NF; printf "  %-12s %8.2f per request\n", name, $4 / n }' "$tmp/strace.txt" | sort -k2 -nr \
        | awk 'NR <= 8'
fi

echo "/cam/control -> VISCA packet latency, while $connections clients poll $path twice a second:"
"$build/bench/bench_cam_control" --port "$ours_port" --camera "$cam2:$cam_ports" --cam-num 1 \
    --relay-port "$relay_port" --pollers "$connections" --samples "$samples"

echo "memory of the server process (RSS):"
"$build/bench/bench_http_clients" --port "$ours_port" --pid "$ours_pid" --keep 200 --slow 100 \
    --seconds "$memory_seconds" | tail -n 5
