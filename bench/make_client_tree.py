#!/usr/bin/env python3
"""Writes a stand-in game client wrapped in one folder, for install benchmarks
and end-to-end tests: DIR/Corvath/element/elementclient.exe plus FILES files of
mixed compressibility (random, text-like, half-empty blocks) adding up to
about TOTAL_MB megabytes.

    make_client_tree.py DIR TOTAL_MB FILES
"""
import os
import random
import sys


def content(rng, kind, size):
    if kind == 0:  # already compressed data (packed game resources)
        return rng.randbytes(size)
    if kind == 1:  # text: configuration, scripts
        out = bytearray()
        n = 0
        while len(out) < size:
            out += b"item_%06d = { level = %d, name = \"npc_%d\" }\n" % (n, n % 97, rng.randrange(10000))
            n += 1
        return bytes(out[:size])
    block = 4096  # binaries: code and tables with empty stretches
    out = bytearray()
    while len(out) < size:
        out += rng.randbytes(block) if rng.random() < 0.5 else bytes(block)
    return bytes(out[:size])


def main():
    root, total_mb, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(20240601)
    top = os.path.join(root, "Corvath")
    weights = [rng.lognormvariate(0, 1.2) for _ in range(files)]
    scale = total_mb * 1_000_000 / sum(weights)
    os.makedirs(os.path.join(top, "element"), exist_ok=True)
    with open(os.path.join(top, "element", "elementclient.exe"), "wb") as f:
        f.write(content(rng, 2, 3_000_000))
    for i, w in enumerate(weights):
        kind = i % 3
        folder = os.path.join(top, "element", ["data", "configs", "bin"][kind], "d%02d" % (i % 40))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%05d.%s" % (i, ["pck", "txt", "dll"][kind])), "wb") as f:
            f.write(content(rng, kind, max(1, int(w * scale))))


if __name__ == "__main__":
    main()
