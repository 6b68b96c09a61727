#!/usr/bin/env python3
"""EC, S3 and NC of `kestan-tools align` on the benchmark pairs, beside the true mapping's.

Runs align on every folder of DATA/pairs/ (G1.el, G2.el, truth.txt, limits.txt), on any
extra folders of the same kind given with --pair-dir, and on the equal-protein pairs
syeast0-05, syeast0-25 and yeast-human; prints the medians over --runs runs.

NC is the share of G1's proteins aligned to their true partner: through truth.txt on the
pairs, by equal names on syeast, "-" on yeast-human (no truth).

    python3 bench/pairs_table.py --seconds 60 --threads 2 --runs 3 --jobs 2 -- --objective s3
"""
import argparse
import concurrent.futures
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_edges(path):
    edges = set()
    nodes = set()
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2 or parts[0] == parts[1]:
                continue
            a, b = parts[0], parts[1]
            nodes.update((a, b))
            edges.add((a, b) if a < b else (b, a))
    return nodes, edges


def measures(net1, net2, mapping):
    """EC and S3 of a mapping from net1's names to net2's, net1 the smaller side."""
    (_, e1), (_, e2) = net1, net2
    conserved = 0
    for a, b in e1:
        x, y = mapping.get(a), mapping.get(b)
        if x is not None and y is not None and ((x, y) if x < y else (y, x)) in e2:
            conserved += 1
    image = set(mapping.values())
    induced = sum(1 for a, b in e2 if a in image and b in image)
    ec = conserved / len(e1) if e1 else 0.0
    s3 = conserved / (len(e1) + induced - conserved) if e1 else 0.0
    return ec, s3


def read_limits(path):
    text = open(path).read()
    found = {k: float(v) for k, v in re.findall(r"\b(EC|S3|NC|ICS)=([0-9.]+)", text)}
    return found


def read_truth(path):
    truth = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                truth[parts[0]] = parts[1]
    return truth


def cases(data, extra_dirs, only):
    """(name, net1, net2, truth or 'same' or None, true EC, true S3)"""
    out = []
    pairs = os.path.join(data, "pairs")
    dirs = sorted(os.path.join(pairs, d) for d in os.listdir(pairs)) if os.path.isdir(pairs) else []
    dirs += extra_dirs
    for d in dirs:
        if not os.path.isfile(os.path.join(d, "G1.el")):
            continue
        lim = read_limits(os.path.join(d, "limits.txt")) if os.path.isfile(os.path.join(d, "limits.txt")) else {}
        out.append((os.path.basename(os.path.normpath(d)), os.path.join(d, "G1.el"), os.path.join(d, "G2.el"),
                    read_truth(os.path.join(d, "truth.txt")), lim.get("EC"), lim.get("S3")))
    sy = os.path.join(data, "syeast")
    for other in ("05", "25"):
        a, b = os.path.join(sy, "syeast0.el"), os.path.join(sy, "syeast%s.el" % other)
        if os.path.isfile(a) and os.path.isfile(b):
            out.append(("syeast0-%s" % other, a, b, "same", None, None))
    yh = os.path.join(data, "yeast-human")
    if os.path.isfile(os.path.join(yh, "yeast.el")):
        out.append(("yeast-human", os.path.join(yh, "yeast.el"), os.path.join(yh, "human.el"), None, None, None))
    if only:
        out = [c for c in out if re.search(only, c[0])]
    return out


def one_run(binary, case, run, args, workdir):
    name, g1, g2, truth, _, _ = case
    prefix = os.path.join(workdir, "%s.run%d" % (name, run))
    cmd = [binary, "align", g1, g2, "-o", prefix, "--maxsecs", str(args.seconds), "--threads", str(args.threads)]
    if not args.prematch:
        cmd.append("--no-prematch")
    cmd += args.extra
    t0 = time.monotonic()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - t0
    with open(prefix + ".err", "w") as f:
        f.write(p.stderr)
    if p.returncode != 0:
        sys.stderr.write("%s run %d failed (%d):\n%s\n" % (name, run, p.returncode, p.stderr[-2000:]))
        return None
    out = dict(re.findall(r"^(EC|ICS|S3)\t([0-9.]+)$", p.stdout, re.M))
    nc = None
    if truth is not None:
        aligned = {}
        with open(prefix + ".aln") as f:
            for line in f:
                parts = line.split("\t")
                if len(parts) >= 2:
                    aligned[parts[0]] = parts[1].strip()
        n1 = read_edges(g1)[0]
        if truth == "same":
            nc = sum(1 for a in n1 if aligned.get(a) == a) / len(n1)
        else:
            nc = sum(1 for a in n1 if a in truth and aligned.get(a) == truth[a]) / len(n1)
    return float(out["EC"]), float(out["S3"]), nc, wall


def fmt(x, digits=3):
    return "-" if x is None else "%.*f" % (digits, x)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--data", default=os.path.join(ROOT, "..", "shared", "data"),
                    help="the data folder with pairs/, syeast/, yeast-human/ (default ../shared/data from the root)")
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "kestan-tools"), help="kestan-tools to run")
    ap.add_argument("--seconds", type=int, default=60, help="--maxsecs of every run (default 60)")
    ap.add_argument("--threads", type=int, default=2, help="--threads of every run (default 2)")
    ap.add_argument("--runs", type=int, default=3, help="runs per pair; the table shows medians (default 3)")
    ap.add_argument("--jobs", type=int, default=1, help="runs at once (default 1)")
    ap.add_argument("--prematch", action="store_true", help="do not pass --no-prematch")
    ap.add_argument("--only", default="", help="a regular expression: only the pairs whose names match")
    ap.add_argument("--pair-dir", action="append", default=[],
                    help="another folder with G1.el, G2.el, truth.txt, limits.txt (repeatable)")
    ap.add_argument("--workdir", default="", help="where the runs write (default: a new folder in /tmp)")
    ap.add_argument("extra", nargs="*", help="after --: more arguments for align")
    args = ap.parse_args()

    workdir = args.workdir or subprocess.check_output(["mktemp", "-d", "/tmp/pairs_table.XXXXXX"], text=True).strip()
    os.makedirs(workdir, exist_ok=True)
    todo = cases(args.data, args.pair_dir, args.only)
    if not todo:
        sys.exit("no pairs found under %s" % args.data)
    # The true mapping's figures of the equal-protein pairs come from the networks.
    rows = []
    for c in todo:
        if c[3] == "same":
            n1, n2 = read_edges(c[1]), read_edges(c[2])
            small, large = (n1, n2) if (len(n1[0]), len(n1[1])) <= (len(n2[0]), len(n2[1])) else (n2, n1)
            ec, s3 = measures(small, large, {a: a for a in small[0]})
            c = c[:4] + (ec, s3)
        rows.append(c)

    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(one_run, args.binary, c, r, args, workdir): (c[0], r)
                   for c in rows for r in range(args.runs)}
        for f in concurrent.futures.as_completed(futures):
            name, r = futures[f]
            res = f.result()
            results.setdefault(name, []).append(res)
            if res:
                sys.stderr.write("%s run %d: EC %.4f S3 %.4f NC %s (%.1f s)\n" % (name, r, res[0], res[1],
                                                                               fmt(res[2], 4), res[3]))

    print("| pair | true EC | true S3 | EC | S3 | S3 / true S3 | NC | wall s |")
    print("|---|---|---|---|---|---|---|---|")
    for c in rows:
        runs = [x for x in results.get(c[0], []) if x]
        if not runs:
            print("| %s | %s | %s | failed | | | | |" % (c[0], fmt(c[4]), fmt(c[5])))
            continue
        ec = statistics.median(x[0] for x in runs)
        s3 = statistics.median(x[1] for x in runs)
        ncs = [x[2] for x in runs if x[2] is not None]
        nc = statistics.median(ncs) if ncs else None
        wall = statistics.median(x[3] for x in runs)
        ratio = s3 / c[5] if c[5] else None
        print("| %s | %s | %s | %.3f | %.3f | %s | %s | %.1f |" % (c[0], fmt(c[4]), fmt(c[5]), ec, s3, fmt(ratio, 2),
                                                                  fmt(nc), wall))


if __name__ == "__main__":
    main()
