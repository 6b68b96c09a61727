#!/usr/bin/env python3
"""Makes BLAST-like bitscores for a pair with a known true mapping, so that
sequence-aware runs can be judged on pairs other than the one real pair.

    python3 bench/make_bitscores.py TRUTH NET2 OUT.tsv --seed 3

TRUTH has "protein-of-NET1 protein-of-NET2" per line (truth.txt as made by
make_pair.py), NET2 is the larger network's edge list. The model:
- proteins of NET2 fall into families (sizes 1, 2, 3, ... with falling odds);
- a true pair is a hit with probability --found, its score drawn around 150
  bits (log-normal);
- a protein of NET1 also hits the other members of its partner's family, each
  below its true score (a share drawn from 0.2 to 1.05, so now and then a
  paralog outscores the ortholog), and a few proteins at random with weak
  scores around 35 bits;
- a share --junk of the lines are BLAST's noise: an empty name, a score that is
  not a number, a row naming a protein in neither network.
Rows come out in BLAST's 12-column tabular format (bitscore last) with the
NET1 protein first, and some with the NET2 protein first.
Only the Python 3 standard library is used.
"""
import argparse
import math
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("truth")
    ap.add_argument("net2")
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--found", type=float, default=0.75, help="share of the true pairs that are hits")
    ap.add_argument("--random-hits", type=float, default=3.0, help="mean weak hits per protein at random")
    ap.add_argument("--junk", type=float, default=0.002, help="share of unreadable or outside lines")
    a = ap.parse_args()
    rng = random.Random(a.seed)

    truth = []
    for line in open(a.truth):
        t = line.split()
        if len(t) >= 2:
            truth.append((t[0], t[1]))
    names2 = []
    seen = set()
    for line in open(a.net2):
        for x in line.split()[:2]:
            if x not in seen:
                seen.add(x)
                names2.append(x)

    # Families of NET2's proteins.
    order = names2[:]
    rng.shuffle(order)
    family = {}
    members = []
    i = 0
    while i < len(order):
        size = 1
        while rng.random() < 0.55 and size < 12:
            size += 1
        group = order[i:i + size]
        for x in group:
            family[x] = len(members)
        members.append(group)
        i += size

    rows = {}

    def add(p, q, score):
        key = (p, q)
        if rows.get(key, 0) < score:
            rows[key] = score

    for p, q in truth:
        true_score = math.exp(rng.gauss(math.log(150), 0.6))
        if rng.random() < a.found:
            add(p, q, true_score)
        for other in members[family[q]]:
            if other != q:
                add(p, other, true_score * rng.uniform(0.2, 1.05))
        k = 0
        lam = math.exp(-a.random_hits)
        prod = rng.random()
        while prod > lam:
            k += 1
            prod *= rng.random()
        for _ in range(k):
            add(p, rng.choice(names2), math.exp(rng.gauss(math.log(35), 0.3)))

    with open(a.out, "w") as f:
        for (p, q), score in rows.items():
            first, second = (p, q) if rng.random() < 0.8 else (q, p)
            ident = rng.uniform(20, 100)
            length = rng.randint(50, 800)
            evalue = 10 ** rng.uniform(-150, -3)
            f.write("%s\t%s\t%.2f\t%d\t%d\t0\t1\t%d\t1\t%d\t%.2g\t%.1f\n"
                    % (first, second, ident, length, length // 10, length, length, evalue, score))
            if rng.random() < a.junk:
                kind = rng.randrange(3)
                if kind == 0:
                    f.write("\t%s\t50.0\n" % second)
                elif kind == 1:
                    f.write("%s\t%s\tn/a\n" % (first, second))
                else:
                    f.write("ZZ%06d\t%s\t42.0\n" % (rng.randrange(10 ** 6), second))


if __name__ == "__main__":
    main()
