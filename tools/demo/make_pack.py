#!/usr/bin/env python3
"""Writes the demo client's large pack file as of VERSION: 8 MiB that each
version after the first changes in a few places (eight overwrites of 2 KiB
and an insertion of 1000 bytes), so an older copy can be updated by delta.
The content is a pure function of the version.

    make_pack.py PATH VERSION
"""
import random
import sys

path, version = sys.argv[1], int(sys.argv[2])
data = bytearray(random.Random(1).randbytes(8 << 20))
for v in range(2, version + 1):
    rnd = random.Random(v)
    for _ in range(8):
        at = rnd.randrange(0, len(data) - 4096)
        data[at:at + 2048] = rnd.randbytes(2048)
    at = rnd.randrange(0, len(data))
    data[at:at] = rnd.randbytes(1000)
with open(path, "wb") as f:
    f.write(data)
