#!/usr/bin/env python3
# What a hostile client on loopback can take from the web front (bench_http_server), by flood:
#   slots  connection places: 256 idle keep-alive connections from one address, 8 addresses x 32, and 256
#          connections sending a header one byte every 3 s; the operator's requests meanwhile (status, time)
#   saves  /vmix/saveReconnect and /obs/saveReconnect pipelined for N seconds, the same settings and a new
#          password each time: requests served, the server's RSS before / peak / 10 s after, and the CPU time
#          the Secret Service daemon spent (run under scripts/with-test-keyring.sh for a real one)
#   udp    the largest datagrams of 90 FF for N seconds at the UDP camera link, from the camera's own port and
#          from another port of its address: /cam/getCurrentCamInfo answer times meanwhile, log lines written
# Every flood is bounded in count and time and stops by itself; everything stays on 127.0.0.0/8.
#   bench/web_limits.py <build dir> slots|saves|udp [seconds, default 60 for saves, 10 for udp]
import os, socket, statistics, subprocess, sys, tempfile, threading, time

BUILD = sys.argv[1]
WHAT = sys.argv[2]
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else (60 if WHAT == 'saves' else 10)
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0:quarantine_size_mb=0:malloc_context_size=0',
           QT_QPA_PLATFORM='offscreen')


def rss_mb(pid):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith('VmRSS'):
                return int(line.split()[1]) / 1024
    return 0


def cpu_s(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def start_server(args, stderr=subprocess.DEVNULL):
    srv = subprocess.Popen([BUILD + '/bench/bench_http_server', '--port', '0'] + args, stdout=subprocess.PIPE,
                           stderr=stderr, env=ENV, text=True)
    line = srv.stdout.readline()
    if not line.startswith('listening'):
        sys.exit('the server did not start')
    return srv, int(line.split()[1])


def read_answers(sock, count, timeout=60):
    # Answers of pipelined requests, counted by their status lines; the bodies are JSON without any.
    sock.settimeout(timeout)
    data = b''
    statuses = []
    while len(statuses) < count:
        chunk = sock.recv(1 << 20)
        if not chunk:
            break
        data += chunk
        while True:
            head = data.find(b'\r\n\r\n')
            if head < 0:
                break
            length = 0
            for line in data[:head].split(b'\r\n'):
                if line.lower().startswith(b'content-length:'):
                    length = int(line.split(b':')[1])
            if len(data) < head + 4 + length:
                break
            statuses.append(int(data.split(b' ', 2)[1]))
            data = data[head + 4 + length:]
    return statuses


def request(port, path='/cam/getCurrentCamInfo', source='127.0.0.1', timeout=30):
    # A new connection, as a browser opening the remote: (status or 0 when refused/closed, milliseconds).
    start = time.monotonic()
    try:
        s = socket.socket()
        s.bind((source, 0))
        s.settimeout(timeout)
        s.connect(('127.0.0.1', port))
        s.sendall(f'GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n'.encode())
        statuses = read_answers(s, 1, timeout)
        s.close()
        status = statuses[0] if statuses else 0
    except OSError:
        status = 0
    return status, (time.monotonic() - start) * 1000


def operator(port, label, count=20):
    results = []
    for _ in range(count):
        results.append(request(port))
        time.sleep(0.1)
    ok = [ms for status, ms in results if status == 200]
    refused = [status for status, _ in results if status != 200]
    median = f'{statistics.median(ok):.1f} ms' if ok else '-'
    print(f'  {label:58} operator {len(ok):2}/{count} answered (median {median}), others: {sorted(set(refused))}')


def open_idle(port, sources):
    held = []
    for source in sources:
        s = socket.socket()
        s.bind((source, 0))
        s.connect(('127.0.0.1', port))
        s.sendall(b'GET /cam/getCurrentCamInfo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n')
        read_answers(s, 1, 10)
        held.append(s)
    return held


def still_open(socks):
    # Open: nothing more to read now, and no end of stream (an answer before the end does not count).
    count = 0
    for s in socks:
        s.setblocking(False)
        try:
            while s.recv(1 << 16):
                pass
        except BlockingIOError:
            count += 1
        except OSError:
            pass
    return count


def slots():
    srv, port = start_server([])
    print('connection places (256 in all)')
    held = open_idle(port, ['127.0.0.2'] * 256)
    operator(port, '256 idle keep-alive connections from one address')
    print(f'  {"":58} attacker connections still open: {still_open(held)}')
    for s in held:
        s.close()
    time.sleep(1)
    held = open_idle(port, [f'127.0.1.{a}' for a in range(1, 9) for _ in range(32)])
    operator(port, '8 addresses x 32 idle keep-alive connections')
    for s in held:
        s.close()
    time.sleep(1)
    # One header byte every 3 s from each of 256 connections.
    slow = []
    for _ in range(256):
        s = socket.socket()
        s.bind(('127.0.0.3', 0))
        s.connect(('127.0.0.1', port))
        slow.append(s)
    header = b'GET /cam/getCurrentCamInfo HTTP/1.1\r\nX-Slow: ' + b'x' * 64
    stop = threading.Event()

    def drip():
        for i in range(len(header)):
            for s in slow:
                try:
                    s.send(header[i:i + 1])
                except OSError:
                    pass
            if stop.wait(3):
                return
    dripper = threading.Thread(target=drip)
    dripper.start()
    time.sleep(1)
    operator(port, '256 connections sending a header byte every 3 s')
    time.sleep(max(0, 13 - 3))
    print(f'  {"":58} slow connections still open after 13 s: {still_open(slow)}')
    stop.set()
    dripper.join()
    for s in slow:
        s.close()
    srv.terminate()
    srv.wait()


def keyring_pid():
    # The Secret Service daemon of this session: the one started with our XDG_RUNTIME_DIR.
    runtime = os.environ.get('XDG_RUNTIME_DIR', '').encode()
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open(f'/proc/{pid}/cmdline', 'rb') as f:
                if b'gnome-keyring-daemon' not in f.read():
                    continue
            with open(f'/proc/{pid}/environ', 'rb') as f:
                if runtime and b'XDG_RUNTIME_DIR=' + runtime + b'\0' in f.read():
                    return int(pid)
        except OSError:
            pass
    return None


def saves():
    # vMix and OBS at a host that accepts connections and never answers.
    silent = socket.socket()
    silent.bind(('127.0.0.1', 0))
    silent.listen(1024)
    accepted = []

    def accept():
        # Held open, as a host that never answers would; the oldest go once many are held.
        while True:
            accepted.append(silent.accept()[0])
            if len(accepted) > 200:
                accepted.pop(0).close()
    threading.Thread(target=accept, daemon=True).start()
    sport = silent.getsockname()[1]
    keyring = keyring_pid()
    print(f'saves for {SECONDS:.0f} s each (keyring daemon {"found" if keyring else "not found"})')
    for route, make in [
            ('vmix, same settings', lambda i: f'/vmix/saveReconnect?vmixIp=127.0.0.1&vmixPort={sport}&vmixId=admin'
                                              f'&vmixPwd=same'),
            ('vmix, new password each', lambda i: f'/vmix/saveReconnect?vmixIp=127.0.0.1&vmixPort={sport}'
                                                  f'&vmixId=admin&vmixPwd=pw{i}'),
            ('obs, same settings', lambda i: f'/obs/saveReconnect?obsIp=127.0.0.1&obsPort={sport}&obsPwd=same'),
            ('obs, new password each', lambda i: f'/obs/saveReconnect?obsIp=127.0.0.1&obsPort={sport}&obsPwd=pw{i}')]:
        srv, port = start_server(['--vmix', f'127.0.0.1:{sport}'])
        time.sleep(1)
        before = rss_mb(srv.pid)
        peak = [before]
        done = threading.Event()

        def sample():
            while not done.wait(0.5):
                peak[0] = max(peak[0], rss_mb(srv.pid))
        sampler = threading.Thread(target=sample)
        sampler.start()
        cpu0 = cpu_s(keyring) if keyring else 0
        s = socket.create_connection(('127.0.0.1', port))
        served = 0
        end = time.monotonic() + SECONDS
        i = 0
        while time.monotonic() < end:
            batch = b''.join(f'GET {make(i + n)} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'.encode() for n in range(1000))
            i += 1000
            s.sendall(batch)
            served += sum(1 for status in read_answers(s, 1000) if status == 200)
        s.close()
        cpu1 = cpu_s(keyring) if keyring else 0
        time.sleep(10)
        cpu2 = cpu_s(keyring) if keyring else 0
        done.set()
        sampler.join()
        after = rss_mb(srv.pid)
        keyring_text = f', keyring CPU {cpu1 - cpu0:.1f} s during, {cpu2 - cpu1:.1f} s in the 10 s after' \
            if keyring else ''
        print(f'  {route:26} {served:7} served, RSS {before:.0f} / {peak[0]:.0f} / {after:.0f} MB'
              f' (+{after - before:.0f}){keyring_text}')
        srv.terminate()
        srv.wait()


def udp():
    camera = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    camera.bind(('127.0.0.71', 0))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind(('127.0.0.71', 0))
    log = tempfile.TemporaryFile()
    srv, port = start_server(['--udp-camera', f'127.0.0.71:{camera.getsockname()[1]}', '--select', '1',
                              '--logging', 'default'], stderr=log)
    camera.settimeout(10)
    _, link = camera.recvfrom(2048)
    payload = bytes.fromhex('90ff') * 32753
    print(f'UDP camera link, {SECONDS:.0f} s of {len(payload)}-byte datagrams of 90 FF each')

    def lines():
        log.flush()
        log.seek(0)
        return log.read().count(b'\n')

    for label, sender in [('from the camera\'s port', camera), ('from another port of its address', other)]:
        sent = 0
        stop = threading.Event()
        times = []

        def poll():
            while not stop.is_set():
                times.append(request(port)[1])
                time.sleep(0.05)
        poller = threading.Thread(target=poll)
        lines0 = lines()
        poller.start()
        end = time.monotonic() + SECONDS
        camera.setblocking(False)
        while time.monotonic() < end:
            try:
                sender.sendto(payload, link)
                sent += 1
            except OSError:
                pass
            try:
                # The link may have been opened again from another port.
                _, link = camera.recvfrom(2048)
            except OSError:
                pass
        stop.set()
        poller.join()
        time.sleep(1)
        written = lines() - lines0
        times.sort()
        p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
        print(f'  {label:34} {sent:7} datagrams; API p50 {statistics.median(times):.0f} ms, p99 {p99:.0f} ms,'
              f' max {times[-1]:.0f} ms over {len(times)} requests; {written} log lines')
    srv.terminate()
    srv.wait()


{'slots': slots, 'saves': saves, 'udp': udp}[WHAT]()
