#!/usr/bin/env python3
"""Runs a test program under strace and checks, on the system calls it really
made, how the files it renamed into place reach the disk.

A file whose temporary name ends in an --expect SUFFIX must be on the disk
first: its data is flushed (fsync or fdatasync) after its last write and
before the rename, and the target's folder is synced at some point after the
rename (once for a whole batch will do), so that neither a power cut nor a
lost rename can show the new name with missing bytes.

A file whose temporary name ends in an --unflushed SUFFIX (one that the next
update check mends when a power cut loses it) must not be waited for: its
data is never flushed.

    rename_order.py --expect SUFFIX [--unflushed SUFFIX...] -- PROGRAM [ARGS...]

Only renames whose source ends in one of the SUFFIXes (the program's own
temporary names) are checked; libraries that rename files of their own (the
test's ZIP writer) are left alone. Each SUFFIX must be seen at least once,
so that a program that renames nothing does not pass.
"""
import argparse
import codecs
import os
import re
import shutil
import subprocess
import sys
import tempfile

FLUSHES = {"fsync", "fdatasync"}
WRITES = {"write", "pwrite64", "writev", "pwritev", "pwritev2"}
RENAMES = {"rename", "renameat", "renameat2"}
TRACED = sorted(FLUSHES | WRITES | RENAMES)

# "1234 name(args) = 0", "1234 name(args <unfinished ...>" and
# "1234 <... name resumed>...) = 0"; the pid is there with -f.
START = re.compile(r"^(\d+)\s+(\w+)\((.*)$")
RESUMED = re.compile(r"^(\d+)\s+<\.\.\. (\w+) resumed>(.*)$")
RESULT = re.compile(r"\)\s+= (-?\d+)")
# A descriptor with its path (strace -y): 3</tmp/x.part>
FD_PATH = re.compile(r"^\s*(?:-?\d+|AT_FDCWD)<((?:[^>\\]|\\.)*)>")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def result(line):
    """The call's return value: after the last ") = ", since written bytes
    shown before it may hold the same characters."""
    found = RESULT.findall(line)
    return int(found[-1]) if found else None


def unescape(text):
    """A path as strace prints it (octal escapes, \\" and \\\\) as bytes."""
    return codecs.escape_decode(text.encode("latin-1"))[0]


def show(path):
    return repr(path.decode("utf-8", "replace"))


class Call:
    def __init__(self, index, pid, name, args):
        self.index, self.pid, self.name, self.args = index, pid, name, args
        self.result = None

    def fd_path(self):
        m = FD_PATH.match(self.args)
        return unescape(m.group(1)) if m else None

    def rename_paths(self):
        """(from, to) as absolute paths; relative ones are taken from the
        folder descriptor before them (renameat) or left as they are."""
        quoted = [(m.start(), unescape(m.group(1))) for m in QUOTED.finditer(self.args)]
        if len(quoted) < 2:
            return None, None
        dirs = [unescape(m.group(1)) for m in re.finditer(r"<((?:[^>\\]|\\.)*)>", self.args)]
        (_, src), (_, dst) = quoted[0], quoted[1]
        if self.name != "rename" and len(dirs) >= 2:
            src = os.path.join(dirs[0], src)
            dst = os.path.join(dirs[1], dst)
        return src, dst


def parse(log):
    calls, pending = [], {}
    for index, line in enumerate(log.splitlines()):
        m = START.match(line)
        if m and m.group(2) in TRACED:
            call = Call(index, m.group(1), m.group(2), m.group(3))
            calls.append(call)
            if line.endswith("<unfinished ...>"):
                pending[(call.pid, call.name)] = call
            else:
                call.result = result(line)
            continue
        m = RESUMED.match(line)
        if m and (m.group(1), m.group(2)) in pending:
            pending.pop((m.group(1), m.group(2))).result = result(line)
    return calls


def check(calls, durable, unflushed):
    problems, seen, checked, folders = [], set(), 0, set()
    for i, rename in enumerate(calls):
        if rename.name not in RENAMES or rename.result != 0:
            continue
        src, dst = rename.rename_paths()
        suffix = next((s for s in durable + unflushed if src and src.endswith(s.encode())), None)
        if suffix is None:
            continue
        seen.add(suffix)
        checked += 1
        what = f"rename {show(src)} -> {show(dst)} (trace line {rename.index + 1})"
        if suffix in unflushed:
            if any(c.name in FLUSHES and c.fd_path() == src for c in calls[:i]):
                problems.append(f"{what}: its data was flushed, which only costs time here")
            continue
        before = calls[:i]
        last_write = max((c.index for c in before if c.name in WRITES and c.fd_path() == src),
                         default=-1)
        flushed = [c for c in before if c.name in FLUSHES and c.result == 0
                   and c.fd_path() == src and c.index > last_write]
        folder = os.path.dirname(dst)
        synced = [c for c in calls[i + 1:] if c.name in FLUSHES and c.result == 0
                  and c.fd_path() == folder]
        if not flushed:
            problems.append(f"{what}: its data was not flushed after the last write")
        if not synced:
            problems.append(f"{what}: the folder {show(folder)} was not synced after it")
        folders.add(folder)
    for suffix in durable + unflushed:
        if suffix not in seen:
            problems.append(f"no file ending in {suffix!r} was renamed into place")
    syncs = sum(1 for c in calls if c.name in FLUSHES and c.result == 0 and c.fd_path() in folders)
    print(f"{checked} renames into place checked, {syncs} syncs of {len(folders)} folders")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--expect", action="append", required=True, metavar="SUFFIX")
    parser.add_argument("--unflushed", action="append", default=[], metavar="SUFFIX")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    strace = shutil.which("strace")
    if strace is None:
        sys.exit("strace is missing (apt-get install strace)")
    env = dict(os.environ)
    # The leak checker stops the program's threads with ptrace, which a
    # traced program cannot do; leaks are the ordinary run's business.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    with tempfile.TemporaryDirectory() as tmp:
        log_path = os.path.join(tmp, "trace")
        run = subprocess.run([strace, "-f", "-y", "-s", "4096", "-qq", "-e", "signal=none",
                              "-e", "trace=" + ",".join(TRACED), "-o", log_path] + command,
                             env=env)
        if run.returncode != 0:
            sys.exit(f"the traced program failed ({run.returncode})")
        with open(log_path, encoding="latin-1") as f:
            problems = check(parse(f.read()), args.expect, args.unflushed)
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
