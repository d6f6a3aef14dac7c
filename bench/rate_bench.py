#!/usr/bin/env python3
"""The bandwidth cap and the time left, measured against nginx on loopback.

    bench/rate_bench.py --update-bin build/release/bin/corvath-update

1. The cap: corvath-update --max-rate 2M fetches one large patch file from an
   nginx that does not limit; `curl --limit-rate 2M` fetches the same file
   from the same server as the peer. Both are measured the same way, by the
   bytes their connection received (ss), sampled ten times a second: the rate
   over 30 s against the cap, and the busiest whole second against the cap.
   Goal: within 5 % of the cap, no second above 1.5 times it.
2. The time left: corvath-update fetches 200 MB from an nginx limited to
   4 MB/s (limit_rate); halfway through, the time left its "rate" record
   announces is compared with the time the download then really takes.
   Goal: within 10 %.

Run by hand; it takes about two minutes.
"""
import argparse
import hashlib
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVE = os.path.join(REPO, "tools", "patch_server", "nginx_serve.sh")
KEY = "element/big.pck"
MiB = 1 << 20


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_patch(folder, size):
    """A patch of one file of `size` random bytes; returns its manifest entry."""
    path = os.path.join(folder, "files", KEY)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sha = hashlib.sha256()
    with open(path, "wb") as f:
        left = size
        while left:
            piece = os.urandom(min(left, MiB))
            sha.update(piece)
            f.write(piece)
            left -= len(piece)
    manifest = {"files": {KEY: {"sha256": sha.hexdigest(), "size": size}}}
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f)


class Nginx:
    def __init__(self, root, work, limit_rate=None):
        self.port = free_port()
        self.url = "http://127.0.0.1:%d" % self.port
        env = dict(os.environ)
        if limit_rate:
            env["NGINX_LIMIT_RATE"] = limit_rate
        self.proc = subprocess.Popen([SERVE, root, work, str(self.port)], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("nginx did not start")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()


def received(port):
    """Bytes received so far by the connections to 127.0.0.1:`port`."""
    out = subprocess.run(["ss", "-tniH", "dst", "127.0.0.1:%d" % port],
                         capture_output=True, text=True).stdout
    return sum(int(n) for n in re.findall(r"bytes_received:(\d+)", out))


def sample(port, proc):
    """(seconds, bytes) ten times a second while `proc` runs, bytes summed
    over connections that come and go."""
    samples, done_before, last = [], 0, 0
    t0 = time.monotonic()
    while proc.poll() is None:
        now = received(port)
        if now < last:  # a connection ended and another began
            done_before += last
        last = now
        samples.append((time.monotonic() - t0, done_before + now))
        time.sleep(0.1)
    return samples


def at(samples, t):
    """Bytes at time t, straight between the samples around it."""
    for (t1, b1), (t2, b2) in zip(samples, samples[1:]):
        if t1 <= t <= t2:
            return b1 + (b2 - b1) * (t - t1) / (t2 - t1) if t2 > t1 else b2
    return samples[-1][1]


def judge(name, samples, cap, span=30.0):
    """Rate over `span` seconds from the first byte, and the busiest second."""
    start = next(t for t, b in samples if b > 0)
    end = start + span
    if samples[-1][0] < end:
        raise SystemExit("%s: the download ended before %g s; use a larger --mb" % (name, span))
    rate = (at(samples, end) - at(samples, start)) / span
    per_second = [at(samples, start + k + 1) - at(samples, start + k) for k in range(int(span))]
    busiest = max(per_second)
    if os.environ.get("RATE_BENCH_SECONDS"):
        print("  seconds (x cap):", " ".join("%.2f" % (b / cap) for b in per_second))
    print("%-28s %6.3f MiB/s over %g s = %.3f x cap; busiest second %.3f x cap"
          % (name, rate / MiB, span, rate / cap, busiest / cap))
    return rate / cap, busiest / cap


def cap_run(args, root, work):
    cap = 2 * MiB
    nginx = Nginx(root, os.path.join(work, "nginx-free"))
    try:
        client = os.path.join(work, "capped")
        os.makedirs(client)
        proc = subprocess.Popen([args.update_bin, "--client", client, "--base-url", nginx.url,
                                 "--max-rate", "2M"], stdout=subprocess.DEVNULL)
        ours = judge("corvath-update --max-rate 2M", sample(nginx.port, proc), cap)
        proc.wait()
        out = os.path.join(work, "curl.out")
        proc = subprocess.Popen(["curl", "-s", "--limit-rate", "2M", "-o", out,
                                 nginx.url + "/files/" + KEY])
        peer = judge("curl --limit-rate 2M", sample(nginx.port, proc), cap)
        proc.wait()
    finally:
        nginx.stop()
    print("ratio corvath/curl: rate %.3f, busiest second %.3f"
          % (ours[0] / peer[0], ours[1] / peer[1]))


def time_left_run(args, root, work):
    nginx = Nginx(root, os.path.join(work, "nginx-4m"), limit_rate="4m")
    try:
        client = os.path.join(work, "timed")
        os.makedirs(client)
        proc = subprocess.Popen([args.update_bin, "--client", client, "--base-url", nginx.url],
                                stdout=subprocess.PIPE, text=True)
        total, half_at, said = None, None, None
        for line in proc.stdout:
            r = json.loads(line)
            now = time.monotonic()
            if r["type"] == "total":
                total = r["bytes"]
            elif r["type"] == "progress" and total and half_at is None and r["bytes"] >= total / 2:
                half_at = now
            elif r["type"] == "rate" and half_at is not None and said is None:
                said = (now, r.get("seconds_left"), r["bytes_per_second"])
            elif r["type"] in ("done", "error"):
                end = now
        proc.wait()
    finally:
        nginx.stop()
    if not said or not said[1]:
        raise SystemExit("no time left was announced halfway")
    took = end - said[0]
    print("time left halfway (4 MiB/s nginx limit_rate, %d MB): said %d s at %.2f MiB/s,"
          " took %.1f s: %.3f x" % (total // 10**6, said[1], said[2] / MiB, took, said[1] / took))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--update-bin", required=True)
    parser.add_argument("--mb", type=int, default=72, help="MiB of the capped download")
    parser.add_argument("--skip-time-left", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="corvath-rate-bench.") as work:
        capped = os.path.join(work, "patch-capped")
        make_patch(capped, args.mb * MiB)
        cap_run(args, capped, work)
        if not args.skip_time_left:
            timed = os.path.join(work, "patch-200mb")
            make_patch(timed, 200 * 10**6)
            time_left_run(args, timed, work)


if __name__ == "__main__":
    sys.exit(main())
