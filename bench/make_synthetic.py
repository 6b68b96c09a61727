#!/usr/bin/env python3
"""Writes a synthetic network pair for the size benchmarks:

    make_synthetic.py <nodes> <out prefix> [seed]

<out prefix>-a.sif is a preferential-attachment network (each new protein links
to 5 earlier ones, average degree 10); <out prefix>-b.sif is a copy of it with
5% of the interactions moved to random other pairs. Both use the same names, so
align them with prematching off. Deterministic for a given seed.
"""
import random
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    n = int(sys.argv[1])
    prefix = sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    links = 5
    edges = set()
    ends = []  # one entry per edge end: attachment proportional to degree
    for v in range(links + 1):
        for u in range(v):
            edges.add((u, v))
            ends += [u, v]
    for v in range(links + 1, n):
        chosen = set()
        while len(chosen) < links:
            chosen.add(rng.choice(ends))
        for u in chosen:
            edges.add((u, v))
            ends += [u, v]
    a = sorted(edges)
    b = set(a)
    moved = 0
    target = len(a) // 20
    order = list(a)
    rng.shuffle(order)
    for e in order:
        if moved == target:
            break
        while True:
            x, y = rng.randrange(n), rng.randrange(n)
            if x != y and (min(x, y), max(x, y)) not in b:
                break
        b.discard(e)
        b.add((min(x, y), max(x, y)))
        moved += 1
    for suffix, es in (("a", a), ("b", sorted(b))):
        with open("%s-%s.sif" % (prefix, suffix), "w") as f:
            for x, y in es:
                f.write("P%05d u P%05d\n" % (x, y))


if __name__ == "__main__":
    main()
