#!/usr/bin/env python3
"""Quality of an alignment from kestan's results file and the two edge lists.

    alignment_quality.py <results .txt> <network 1 edges> <network 2 edges>

Network 1 is the variable network (first column P1 of the results), network 2
the reference network (P2). Edge lists are .el files (two names per line) or
SIF files (name, type, name). Prints one line:

    EC <x> ICS <x> S3 <x> NC <x> aligned <n>

EC  = conserved edges / min(E1, E2), as kestan reports it
ICS = conserved edges / edges of network 2 induced by the aligned proteins
S3  = conserved edges / (E1 + induced edges of network 2 - conserved edges)
NC  = share of aligned pairs whose two names are equal (meaningful when the
      true alignment pairs equal names, as in the syeast pairs)
"""
import sys


def read_edges(path):
    edges = set()
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                a, b = parts
            elif len(parts) >= 3:
                a, b = parts[0], parts[2]
            else:
                continue
            if a != b:
                edges.add((a, b) if a < b else (b, a))
    return edges


def read_alignment(path):
    pairs = {}
    with open(path) as f:
        for line in f:
            if line.startswith("##") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2 or fields[0] == "-" or fields[1] == "-":
                continue
            pairs[fields[0]] = fields[1]
    return pairs


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    pairs = read_alignment(sys.argv[1])
    e1 = read_edges(sys.argv[2])
    e2 = read_edges(sys.argv[3])
    image = set(pairs.values())
    conserved = 0
    for a, b in e1:
        if a in pairs and b in pairs:
            x, y = pairs[a], pairs[b]
            if (x, y) in e2 or (y, x) in e2:
                conserved += 1
    induced = sum(1 for x, y in e2 if x in image and y in image)
    ec = conserved / min(len(e1), len(e2)) if e1 and e2 else 0.0
    ics = conserved / induced if induced else 0.0
    s3_den = len(e1) + induced - conserved
    s3 = conserved / s3_den if s3_den else 0.0
    nc = sum(1 for a, x in pairs.items() if a == x) / len(pairs) if pairs else 0.0
    print("EC %.4f ICS %.4f S3 %.4f NC %.4f aligned %d" % (ec, ics, s3, nc, len(pairs)))


if __name__ == "__main__":
    main()
