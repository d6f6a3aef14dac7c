#!/usr/bin/env python3
"""Release trees for patch_bench.sh.

  patch_trees.py changed OLD NEW   one line per regular file of NEW that OLD
                                   lacks or holds other bytes for:
                                   "PATH<TAB>1 when OLD has it, else 0<TAB>SIZE"
  patch_trees.py check NEW RESULT  exits 1, naming the first file, unless
                                   RESULT holds every file of NEW with its bytes
"""
import filecmp
import os
import sys


def files(root):
    for d, _, names in os.walk(root):
        for n in sorted(names):
            p = os.path.join(d, n)
            if os.path.isfile(p) and not os.path.islink(p):
                yield os.path.relpath(p, root)


def changed(old, new):
    for rel in sorted(files(new)):
        o, n = os.path.join(old, rel), os.path.join(new, rel)
        had = os.path.isfile(o) and not os.path.islink(o)
        if not had or not filecmp.cmp(o, n, shallow=False):
            print("%s\t%d\t%d" % (rel, 1 if had else 0, os.path.getsize(n)))


def check(new, result):
    for rel in files(new):
        r = os.path.join(result, rel)
        if not os.path.isfile(r) or not filecmp.cmp(os.path.join(new, rel), r, shallow=False):
            print("differs: " + rel, file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("changed", "check"):
        sys.exit(__doc__)
    if sys.argv[1] == "changed":
        changed(sys.argv[2], sys.argv[3])
    else:
        sys.exit(check(sys.argv[2], sys.argv[3]))
