#!/usr/bin/env python3
# Memory under request floods against the web front (bench_http_server with the camera and switcher routes):
# pipelined /vmix/toggleRecording with vMix pointed at a host that accepts and never answers, then
# /cam/setPreset 0-127 at a camera whose HTTP port is closed, then out-of-range presets. Prints the RSS
# before, at its peak and after each flood.
#   bench/web_flood.py <build dir> [requests per flood, default 100000]
import glob, os, socket, subprocess, sys, tempfile, threading, time

def rss_kb(pid):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith('VmRSS'):
                return int(line.split()[1])
    return 0

def free_port(addr='127.0.0.1'):
    s = socket.socket(); s.bind((addr, 0)); p = s.getsockname()[1]; s.close(); return p

# a vMix host that accepts and never answers
silent = socket.socket(); silent.bind(('127.0.0.1', 0)); silent.listen(1024)
held = []
def hold():
    while True:
        try:
            c, _ = silent.accept(); held.append(c)
        except Exception:
            return
threading.Thread(target=hold, daemon=True).start()
vport = silent.getsockname()[1]

cam_addr = '127.0.0.61'
visca = free_port(cam_addr); dead_http = free_port(cam_addr)
sim = subprocess.Popen([sys.argv[1] + '/tools/camvela-camsim', '--address', cam_addr, '--visca-port', str(visca),
                        '--http-port', '0'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1)
env = dict(os.environ, ASAN_OPTIONS='detect_leaks=0:quarantine_size_mb=0:malloc_context_size=0', QT_QPA_PLATFORM='offscreen')
home = tempfile.mkdtemp()
env['HOME'] = home
srv = subprocess.Popen([sys.argv[1] + '/bench/bench_http_server', '--port', '0', '--vmix', f'127.0.0.1:{vport}',
                        '--camera', f'{cam_addr}:{visca}:{dead_http}', '--select', '1'],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
line = srv.stdout.readline()
port = int(line.split()[1])
time.sleep(3)

def flood(target_fn, count, batch=2000):
    peak = rss_kb(srv.pid)
    done = 0
    s = socket.create_connection(('127.0.0.1', port))
    s.settimeout(30)
    buf = b''
    while done < count:
        n = min(batch, count - done)
        s.sendall(b''.join(target_fn(done + i) for i in range(n)))
        got = 0
        while got < n:
            buf += s.recv(1 << 20)
            got = buf.count(b'HTTP/1.1 ')
        buf = b''
        done += n
        peak = max(peak, rss_kb(srv.pid))
    s.close()
    return peak

def req(path):
    return b'GET ' + path + b' HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'

N = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
before = rss_kb(srv.pid)
peak = flood(lambda i: req(b'/vmix/toggleRecording'), N)
time.sleep(3)
after = rss_kb(srv.pid)
print(f'vmix flood {N}: rss before {before//1024} MB, peak {peak//1024} MB, 3 s after {after//1024} MB, '
      f'connections held by the silent host {len(held)}')

before = rss_kb(srv.pid)
peak = flood(lambda i: req(b'/cam/setPreset?presetName=p&presetNum=' + str(i % 128).encode()), N)
time.sleep(3)
after = rss_kb(srv.pid)
snaps = glob.glob(home + '/**/snapshot_*', recursive=True)
print(f'setPreset flood {N} (0-127): rss before {before//1024} MB, peak {peak//1024} MB, 3 s after {after//1024} MB, '
      f'snapshot files {len(snaps)}')
before = rss_kb(srv.pid)
peak = flood(lambda i: req(b'/cam/setPreset?presetName=p&presetNum=' + str(128 + i).encode()), N)
after = rss_kb(srv.pid)
print(f'setPreset flood {N} (>127, refused): rss before {before//1024} MB, peak {peak//1024} MB, after {after//1024} MB')
srv.terminate(); sim.terminate()
