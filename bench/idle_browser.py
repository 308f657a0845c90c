#!/usr/bin/env python3
"""One browser tab of the web remote, idle: every 500 ms it polls the four status routes the page
polls, each on its own keep-alive connection, and a route waits for its previous answer as the page
does. The request headers are those a Chromium XMLHttpRequest from the page sends (same-origin, so
no Origin on a GET). Runs until SIGTERM or SIGINT, then prints what it sent and received.

    idle_browser.py --port 8080 [--host 127.0.0.1] [--interval-ms 500]
"""
import argparse
import asyncio
import signal
import sys
import time

ROUTES = ("/vmix/status", "/cam/getCurrentCamInfo", "/cam/checkImg", "/obs/status")


def request_bytes(host, port, route):
    origin = f"http://{host}:{port}"
    lines = [
        f"GET {route} HTTP/1.1",
        f"Host: {host}:{port}",
        "Connection: keep-alive",
        'sec-ch-ua: "Chromium";v="120", "Not?A_Brand";v="8"',
        "Accept: application/json, text/javascript, */*; q=0.01",
        "X-Requested-With: XMLHttpRequest",
        "sec-ch-ua-mobile: ?0",
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.0.0 Safari/537.36",
        'sec-ch-ua-platform: "Linux"',
        "Sec-Fetch-Site: same-origin",
        "Sec-Fetch-Mode: cors",
        "Sec-Fetch-Dest: empty",
        f"Referer: {origin}/",
        "Accept-Encoding: gzip, deflate, br",
        "Accept-Language: en-US,en;q=0.9",
    ]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("ascii")


class Route:
    def __init__(self, host, port, path):
        self.host, self.port, self.path = host, port, path
        self.request = request_bytes(host, port, path)
        self.reader = self.writer = None
        self.in_flight = False
        self.sent = self.ok = self.failed = self.connects = 0
        self.latency_sum = 0.0
        self.latency_max = 0.0

    async def connection(self):
        if self.writer is None or self.writer.is_closing():
            self.reader, self.writer = await asyncio.open_connection(self.host, self.port)
            self.connects += 1
        return self.reader, self.writer

    def drop(self):
        if self.writer is not None:
            self.writer.close()
        self.reader = self.writer = None

    async def read_response(self, reader):
        head = await reader.readuntil(b"\r\n\r\n")
        status_line, *header_lines = head.decode("latin-1").split("\r\n")
        status = int(status_line.split(" ", 2)[1])
        headers = {}
        for line in header_lines:
            if ":" in line:
                name, value = line.split(":", 1)
                headers[name.strip().lower()] = value.strip()
        if headers.get("transfer-encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int((await reader.readuntil(b"\r\n")).split(b";")[0], 16)
                chunk = await reader.readexactly(size + 2)
                if size == 0:
                    break
                body += chunk[:-2]
        else:
            body = await reader.readexactly(int(headers.get("content-length", "0")))
        keep = headers.get("connection", "").lower() != "close"
        return status, body, keep

    async def poll(self):
        # A route still waiting for its answer is skipped, as the page does.
        if self.in_flight:
            return
        self.in_flight = True
        started = time.monotonic()
        try:
            reader, writer = await self.connection()
            writer.write(self.request)
            self.sent += 1
            status, body, keep = await asyncio.wait_for(self.read_response(reader), timeout=5)
            if status == 200 and b'"status"' in body and b'"OK"' in body:
                self.ok += 1
            else:
                self.failed += 1
            if not keep:
                self.drop()
        except (OSError, asyncio.IncompleteReadError, asyncio.TimeoutError, asyncio.LimitOverrunError, ValueError):
            self.failed += 1
            self.drop()
        finally:
            elapsed = time.monotonic() - started
            self.latency_sum += elapsed
            self.latency_max = max(self.latency_max, elapsed)
            self.in_flight = False


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--interval-ms", type=int, default=500)
    args = parser.parse_args()
    if not args.host.startswith("127.") and args.host not in ("::1", "localhost"):
        sys.exit("loopback addresses only")

    routes = [Route(args.host, args.port, path) for path in ROUTES]
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    started = time.monotonic()
    tick = 0
    tasks = set()
    while not stop.is_set():
        for route in routes:
            task = asyncio.create_task(route.poll())
            tasks.add(task)
            task.add_done_callback(tasks.discard)
        tick += 1
        # Ticks keep to the clock, as setInterval does, however long the answers took.
        delay = started + tick * args.interval_ms / 1000 - time.monotonic()
        try:
            await asyncio.wait_for(stop.wait(), timeout=max(0.0, delay))
        except asyncio.TimeoutError:
            pass
    for task in list(tasks):
        task.cancel()
    elapsed = time.monotonic() - started
    for route in routes:
        mean_ms = 1000 * route.latency_sum / max(1, route.sent)
        print(f"browser {route.path}: {route.sent} sent, {route.ok} OK, {route.failed} failed, "
              f"{route.connects} connection(s), mean {mean_ms:.1f} ms, max {1000 * route.latency_max:.1f} ms")
        route.drop()
    total_failed = sum(r.failed for r in routes)
    print(f"browser: {sum(r.sent for r in routes)} requests in {elapsed:.1f} s, {total_failed} failed")


if __name__ == "__main__":
    asyncio.run(main())
