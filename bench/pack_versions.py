#!/usr/bin/env python3
"""New versions of a synthetic pack file, as delta_bench.sh and
patch_bench.sh measure them: pack_versions.py OLD OUT_DIR writes
OUT_DIR/{scattered,appended,rewritten,front}.bin from the file OLD.

  scattered  40 overwrites of ~33 KB (~0.5 %), 3 insertions, a deletion
  appended   the same plus one appended block of 16 MiB
  rewritten  entirely new bytes
  front      its first quarter rewritten, the rest as it was
"""
import random, sys
old, out = sys.argv[1], sys.argv[2]
rnd = random.Random(20261217)
def randbytes(n):  # in pieces: randbytes() takes at most 2^31 bits at once
    return b"".join(rnd.randbytes(min(1 << 24, n - i)) for i in range(0, n, 1 << 24))
b = bytearray(open(old, "rb").read())
n = len(b)
changed = 0
for _ in range(40):
    ln = rnd.randint(30000, 36000)
    at = rnd.randrange(0, n - ln)
    b[at:at + ln] = rnd.randbytes(ln)
    changed += ln
for _ in range(3):
    ln = rnd.randint(1000, 5000)
    at = rnd.randrange(0, len(b))
    b[at:at] = rnd.randbytes(ln)
    changed += ln
ln = rnd.randint(2000, 8000)
at = rnd.randrange(0, len(b) - ln)
del b[at:at + ln]
changed += ln
open(out + "/scattered.bin", "wb").write(b)
open(out + "/appended.bin", "wb").write(b + randbytes(16 << 20))
open(out + "/rewritten.bin", "wb").write(randbytes(n))
old = open(old, "rb").read()
open(out + "/front.bin", "wb").write(randbytes(n // 4) + old[n // 4:])
print("scattered: %d bytes changed in 44 places, %.2f %% of the file" % (changed, 100.0 * changed / n))
