#!/usr/bin/env python3
"""Kill soak: corvath-update, then corvath-update --install, then
corvath-update rebuilding a large file from its old copy with delta data,
stopped with SIGKILL at random moments against a real nginx, many times in a
row.

After every kill each file the manifest lists must hold either its old content
(or be absent when it had none) or its complete new content: an interrupted
update never leaves a half-written file in place. A final uninterrupted run of
each loop must end "done" with the client byte-identical to the published one.
Prints the kills survived and the bytes nginx sent against the client's size.

    kill_soak.py --update-bin PATH --mkmanifest PATH [--kills N] [--mb MB]
                 [--files N] [--rate RATE] [--seed S] [--keep]

The short form (--kills 20) runs in the test suite; the long form is
--kills 200 by hand.
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NGINX_SERVE = os.path.join(REPO, "tools", "patch_server", "nginx_serve.sh")
MAKE_TREE = os.path.join(REPO, "bench", "make_client_tree.py")
ZIP_REL = "downloads/client.zip"


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def tree_digests(root):
    out = {}
    for folder, _, names in os.walk(root):
        for name in names:
            full = os.path.join(folder, name)
            out[os.path.relpath(full, root).replace(os.sep, "/")] = sha256(full)
    return out


def make_old_tree(new_root, old_root, rng):
    """A copy of the new client in which a third of the files differ and a
    fifth are missing: what an out-of-date player holds."""
    shutil.copytree(new_root, old_root)
    for i, rel in enumerate(sorted(tree_digests(old_root))):
        path = os.path.join(old_root, rel)
        if i % 3 == 0:
            size = max(1, os.path.getsize(path) + rng.randrange(-4096, 4096))
            with open(path, "wb") as f:
                f.write(rng.randbytes(size))
        elif i % 5 == 1:
            os.remove(path)


def make_delta_trees(new_root, old_root, rng, mb):
    """One large file in a new version, and the old version a player holds:
    scattered overwrites, an insertion and a deletion, so that the update
    rebuilds it from the old copy instead of downloading it."""
    size = max(4, mb) << 20
    new = rng.randbytes(size)
    old = bytearray(new)
    for _ in range(12):
        n = rng.randint(500, 20000)
        at = rng.randrange(0, len(old) - n)
        old[at:at + n] = rng.randbytes(n)
    del old[size // 3:size // 3 + 3000]
    at = 2 * size // 3
    old[at:at] = rng.randbytes(5000)
    for root, big in ((new_root, new), (old_root, old)):
        os.makedirs(os.path.join(root, "element", "data"))
        with open(os.path.join(root, "element", "elementclient.exe"), "wb") as f:
            f.write(b"game")
        with open(os.path.join(root, "element", "data", "big.pck"), "wb") as f:
            f.write(big)
    return size


def zip_tree(root, top, dest):
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    with zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for folder, _, names in sorted(os.walk(root)):
            for name in sorted(names):
                full = os.path.join(folder, name)
                z.write(full, top + "/" + os.path.relpath(full, root).replace(os.sep, "/"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    def __init__(self, site, work, rate):
        self.port = free_port()
        self.work = work
        env = dict(os.environ, NGINX_LIMIT_RATE=rate)
        self.proc = subprocess.Popen(["sh", NGINX_SERVE, site, work, str(self.port)], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    raise SystemExit("nginx did not start; see " + work + "/error.log")
                time.sleep(0.02)

    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def bytes_sent(self):
        """Body bytes of every answer so far, from the access log."""
        total = 0
        log = os.path.join(self.work, "access.log")
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = re.search(r'" (\d{3}) (\d+) ', line)
                    if m:
                        total += int(m.group(2))
        return total

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Loop:
    """One soak loop: a command, the client it works on, and the contents each
    listed file may hold after a kill."""

    def __init__(self, name, command, client, reset, allowed, published):
        self.name, self.command, self.client = name, command, client
        self.reset, self.allowed, self.published = reset, allowed, published
        self.kills = self.rounds = self.one_run_bytes = 0
        self.failures = []

    def spawn(self, log_path):
        return subprocess.Popen(self.command, stdout=open(log_path, "wb"),
                                stderr=subprocess.STDOUT)

    def check_after_kill(self):
        for rel, choices in self.allowed.items():
            path = os.path.join(self.client, rel)
            have = sha256(path) if os.path.isfile(path) else None
            if have not in choices:
                self.failures.append("%s: after kill %d, %s holds neither old nor new content"
                                     % (self.name, self.kills, rel))

    def check_published(self):
        have = {k: v for k, v in tree_digests(self.client).items()}
        if have != self.published:
            extra = sorted(set(have) - set(self.published))
            wrong = sorted(k for k in self.published if have.get(k) != self.published[k])
            self.failures.append("%s: client differs from the published one (extra %s, wrong %s)"
                                 % (self.name, extra[:5], wrong[:5]))


def last_record(log_path):
    last = None
    with open(log_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            try:
                last = json.loads(line)
            except ValueError:
                pass
    return last


def run_whole(loop, log_path, timeout=300):
    """One uninterrupted run; its time in seconds, or None after a failure."""
    start = time.monotonic()
    proc = loop.spawn(log_path)
    status = proc.wait(timeout=timeout)
    record = last_record(log_path)
    if status != 0 or record != {"type": "done"}:
        loop.failures.append("%s: uninterrupted run ended %s with status %d (see %s)"
                             % (loop.name, record, status, log_path))
        return None
    loop.check_published()
    return time.monotonic() - start


def soak(loop, kills, rng, logs, nginx):
    loop.reset()
    before = nginx.bytes_sent()
    span = run_whole(loop, os.path.join(logs, loop.name + "-calibrate.log"))
    if span is None:
        return
    loop.one_run_bytes = nginx.bytes_sent() - before
    loop.reset()
    while loop.kills < kills and not loop.failures:
        log_path = os.path.join(logs, "%s-%03d.log" % (loop.name, loop.kills))
        proc = loop.spawn(log_path)
        try:
            status = proc.wait(timeout=rng.uniform(0.02, span * 1.1))
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            loop.kills += 1
            loop.check_after_kill()
            continue
        # The run finished before its kill: it must have finished the job.
        record = last_record(log_path)
        if status != 0 or record != {"type": "done"}:
            loop.failures.append("%s: run ended %s with status %d (see %s)"
                                 % (loop.name, record, status, log_path))
            return
        loop.check_published()
        loop.rounds += 1
        loop.reset()
    if not loop.failures:
        run_whole(loop, os.path.join(logs, loop.name + "-final.log"))


def replace_tree(source, dest):
    shutil.rmtree(dest, ignore_errors=True)
    if source:
        shutil.copytree(source, dest)
    else:
        os.makedirs(dest)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--update-bin", required=True)
    ap.add_argument("--mkmanifest", required=True)
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--mb", type=int, default=12)
    ap.add_argument("--files", type=int, default=60)
    ap.add_argument("--rate", default="8m", help="nginx limit_rate per connection")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    args = ap.parse_args()
    rng = random.Random(args.seed)

    work = tempfile.mkdtemp(prefix="corvath-kill-soak-")
    logs = os.path.join(work, "logs")
    os.makedirs(logs)
    subprocess.run([sys.executable, MAKE_TREE, os.path.join(work, "new"), str(args.mb),
                    str(args.files)], check=True)
    new_root = os.path.join(work, "new", "Corvath")
    old_root = os.path.join(work, "old")
    make_old_tree(new_root, old_root, rng)
    site = os.path.join(work, "site")
    subprocess.run([args.mkmanifest, new_root, os.path.join(site, "patch")], check=True,
                   stdout=subprocess.DEVNULL)
    zip_tree(old_root, "Corvath", os.path.join(site, ZIP_REL))
    delta_new = os.path.join(work, "delta-new")
    delta_old = os.path.join(work, "delta-old")
    delta_size = make_delta_trees(delta_new, delta_old, rng, args.mb)
    subprocess.run([args.mkmanifest, delta_new, os.path.join(site, "delta")], check=True,
                   stdout=subprocess.DEVNULL)

    new = tree_digests(new_root)
    old = tree_digests(old_root)
    client_bytes = sum(os.path.getsize(os.path.join(new_root, k)) for k in new)
    zip_bytes = os.path.getsize(os.path.join(site, ZIP_REL))
    nginx = Nginx(site, os.path.join(work, "nginx"), args.rate)
    client = os.path.join(work, "client")
    base = ["--client", client, "--base-url", nginx.url() + "/patch"]
    delta_digests = tree_digests(delta_new)
    delta_old_digests = tree_digests(delta_old)
    loops = [
        Loop("update", [args.update_bin] + base, client, lambda: replace_tree(old_root, client),
             {k: {old.get(k), v} for k, v in new.items()}, new),
        Loop("install", [args.update_bin, "--install", "--zip-url",
                         nginx.url() + "/" + ZIP_REL] + base,
             client, lambda: replace_tree(None, client),
             {k: {None, old.get(k), v} for k, v in new.items()}, new),
        Loop("delta", [args.update_bin, "--client", client, "--base-url",
                       nginx.url() + "/delta"],
             client, lambda: replace_tree(delta_old, client),
             {k: {delta_old_digests.get(k), v} for k, v in delta_digests.items()},
             delta_digests),
    ]
    results = []
    try:
        for loop in loops:
            started = time.monotonic()
            soak(loop, args.kills, rng, logs, nginx)
            if loop.name == "delta" and loop.one_run_bytes > delta_size // 4:
                loop.failures.append("delta: one run fetched %d bytes of a %d-byte file: the "
                                     "file was downloaded, not rebuilt"
                                     % (loop.one_run_bytes, delta_size))
            before = nginx.bytes_sent()
            results.append((loop, before, time.monotonic() - started))
    finally:
        nginx.stop()

    print("seed %d, client %d files, %d bytes; archive %d bytes" %
          (args.seed, len(new), client_bytes, zip_bytes))
    failures = []
    counted = 0
    for loop, until, seconds in results:
        # Everything after the calibrating run: the killed runs, the rounds
        # they finished and the final run, against as many whole runs.
        sent = until - counted - loop.one_run_bytes
        counted = until
        runs = loop.rounds + 1
        print("%-7s kills survived %3d, finished rounds %2d, bytes downloaded %d = %.2f x the "
              "client's size = %.2f x %d uninterrupted runs (%d bytes each), %.0f s"
              % (loop.name, loop.kills if not loop.failures else 0, loop.rounds, sent,
                 sent / client_bytes, sent / max(1, runs * loop.one_run_bytes), runs,
                 loop.one_run_bytes, seconds))
        failures += loop.failures
    for f in failures:
        print("FAIL " + f)
    if failures or args.keep:
        print("work folder kept: " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
