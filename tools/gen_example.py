#!/usr/bin/env python3
"""Writes the shipped example networks: a duplication-divergence network (A), a
renamed copy with a few edges removed and added (B), and the true mapping.

    python3 tools/gen_example.py examples

Deterministic (fixed seed), so the files in examples/ can be regenerated exactly.
"""
import random
import sys


def duplication_divergence(n, keep, link, rng):
    # Start from a triangle; each new node copies a random node's edges, keeps
    # each with probability `keep`, and links to its template with probability `link`.
    adj = {0: {1, 2}, 1: {0, 2}, 2: {0, 1}}
    while len(adj) < n:
        new = len(adj)
        tmpl = rng.randrange(new)
        nb = {v for v in adj[tmpl] if rng.random() < keep}
        if rng.random() < link:
            nb.add(tmpl)
        if not nb:
            nb.add(tmpl)
        adj[new] = set(nb)
        for v in nb:
            adj[v].add(new)
    return adj


def edges_of(adj):
    return sorted({(min(u, v), max(u, v)) for u in adj for v in adj[u]})


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "examples"
    rng = random.Random(20261222)
    n = 300
    adj = duplication_divergence(n, keep=0.45, link=0.3, rng=rng)
    edges = edges_of(adj)

    # B: drop 5% of the edges, add as many random new ones, rename and shuffle.
    drop = set(rng.sample(range(len(edges)), len(edges) // 20))
    b_edges = {e for i, e in enumerate(edges) if i not in drop}
    while len(b_edges) < len(edges):
        u, v = rng.sample(range(n), 2)
        b_edges.add((min(u, v), max(u, v)))
    perm = list(range(n))
    rng.shuffle(perm)
    a_name = ["PA%03d" % i for i in range(n)]
    b_name = ["QB%03d" % perm[i] for i in range(n)]

    with open(out + "/netA.sif", "w") as f:
        for u, v in edges:
            f.write("%s u %s\n" % (a_name[u], a_name[v]))
    with open(out + "/netB.sif", "w") as f:
        for u, v in sorted(b_edges, key=lambda e: (b_name[e[0]], b_name[e[1]])):
            f.write("%s u %s\n" % (b_name[u], b_name[v]))
    # The same pair as one NTW file (groups A and B, both directions written).
    with open(out + "/pair.ntw", "w") as f:
        f.write("group protA protB\n")
        for u, v in edges:
            f.write("A %s %s\nA %s %s\n" % (a_name[u], a_name[v], a_name[v], a_name[u]))
        for u, v in sorted(b_edges):
            f.write("B %s %s\nB %s %s\n" % (b_name[u], b_name[v], b_name[v], b_name[u]))
    with open(out + "/true_mapping.txt", "w") as f:
        f.write("# netA protein -> netB protein\n")
        for i in range(n):
            f.write("%s\t%s\n" % (a_name[i], b_name[i]))
    print("%d nodes, %d edges in A, %d in B" % (n, len(edges), len(b_edges)))


if __name__ == "__main__":
    main()
