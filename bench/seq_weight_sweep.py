#!/usr/bin/env python3
"""Sweeps `--seq-weight` over 0, 0.1, ..., 1 on a pair with BLAST bitscores and
prints, per weight, EC and S3 (as kestan-tools reports them), the share of the
aligned pairs that have a BLAST hit and the mean bitscore of the aligned pairs
(pairs without a hit count 0). With --go1 and --go2 it adds GOC and the mean
Jaccard index of the pairs' GO terms, as `kestan-tools eval` gives them. With
--svg it also draws the curve.

    python3 bench/seq_weight_sweep.py build/kestan-tools NET1 NET2 BITSCORES \
        --workdir /tmp/sweep --secs 60 --threads 2 --svg curve.svg

Only the Python 3 standard library is used. Each weight is one run of
`kestan-tools align` (or of `kestan-tools seed` with --command seed, which takes
seconds); timing on a loaded machine is noisy, the figures are of one run each.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
from xml.sax.saxutils import escape


def read_bitscores(path):
    """(a, b) -> highest bitscore, both orders, from BLAST tabular rows."""
    best = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\r\n")
            fields = line.split("\t") if "\t" in line else line.split()
            if len(fields) not in (3, 12) or not fields[0].strip() or not fields[1].strip():
                continue
            try:
                score = float(fields[-1])
            except ValueError:
                continue
            a, b = fields[0].strip(), fields[1].strip()
            for key in ((a, b), (b, a)):
                if best.get(key, -1.0) < score:
                    best[key] = score
    return best


def read_alignment(path):
    pairs = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                pairs.append((parts[0], parts[1]))
    return pairs


def sequence_figures(pairs, best):
    """Share of the pairs with a BLAST hit, mean bitscore over all pairs."""
    if not pairs:
        return 0.0, 0.0
    scores = [best.get(p, 0.0) for p in pairs]
    return sum(1 for s in scores if s > 0) / len(pairs), sum(scores) / len(pairs)


def measures(text):
    out = {}
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) == 2 and parts[0] in ("EC", "ICS", "S3"):
            out[parts[0]] = float(parts[1])
    return out


def run_one(args, weight):
    tag = "w%.3f" % weight
    prefix = os.path.join(args.workdir, tag)
    if args.command == "seed":
        cmd = [args.tools, "seed", args.net1, args.net2, "-o", prefix + ".aln", "--threads", str(args.threads)]
    else:
        cmd = [args.tools, "align", args.net1, args.net2, "-o", prefix, "--maxsecs", str(args.secs),
               "--threads", str(args.threads)]
        if args.seed is not None:
            cmd += ["--seed", str(args.seed)]
    cmd += ["--bitscores", args.bitscores, "--seq-weight", "%g" % weight]
    if args.no_prematch:
        cmd.append("--no-prematch")
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    if done.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (done.returncode, " ".join(cmd), done.stderr[-2000:]))
    return measures(done.stdout), prefix + ".aln"


def function_figures(args, aln):
    """GOC and JACCARD of an alignment, by kestan-tools eval."""
    cmd = [args.tools, "eval", args.net1, args.net2, aln, "--go1", args.go1, "--go2", args.go2]
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    if done.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (done.returncode, " ".join(cmd), done.stderr[-2000:]))
    got = dict(line.split("\t") for line in done.stdout.splitlines() if line.count("\t") == 1)
    return float(got["GOC"]), float(got["JACCARD"])


def svg_curve(rows, path):
    """EC, S3 and the hit share against the weight, one polyline each."""
    w, h, left, right, top, bottom = 560, 360, 60, 150, 20, 50
    pw, ph = w - left - right, h - top - bottom

    def x(v):
        return left + v * pw

    def y(v):
        return top + (1 - v) * ph

    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
             'font-size="12">' % (w, h),
             '<rect width="100%" height="100%" fill="white"/>',
             '<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="black"/>' % (x(0), y(0), x(1), y(0)),
             '<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="black"/>' % (x(0), y(0), x(0), y(1))]
    for i in range(11):
        v = i / 10
        parts.append('<text x="%g" y="%g" text-anchor="middle">%g</text>' % (x(v), y(0) + 16, v))
        parts.append('<text x="%g" y="%g" text-anchor="end">%g</text>' % (x(0) - 6, y(v) + 4, v))
    parts.append('<text x="%g" y="%g" text-anchor="middle">sequence weight A</text>' % (x(0.5), h - 10))
    series = [("EC", "#1f77b4"), ("S3", "#2ca02c"), ("hit share", "#d62728")]
    for k, (name, colour) in enumerate(series):
        points = " ".join("%.1f,%.1f" % (x(r["A"]), y(r[name])) for r in rows)
        parts.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>' % (colour, points))
        for r in rows:
            parts.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (x(r["A"]), y(r[name]), colour))
        ly = top + 20 + 20 * k
        parts.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="2"/>'
                     % (w - right + 15, ly, w - right + 40, ly, colour))
        parts.append('<text x="%g" y="%g">%s</text>' % (w - right + 46, ly + 4, escape(name)))
    parts.append("</svg>")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")
    os.replace(tmp, path)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("tools", help="the kestan-tools program")
    p.add_argument("net1")
    p.add_argument("net2")
    p.add_argument("bitscores")
    p.add_argument("--workdir", default="seq-weight-sweep")
    p.add_argument("--secs", type=int, default=60)
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--seed", type=int, help="kestan-tools align --seed, for repeatable runs")
    p.add_argument("--weights", default=",".join("%g" % (i / 10) for i in range(11)),
                   help="comma-separated weights (default 0,0.1,...,1)")
    p.add_argument("--command", choices=("align", "seed"), default="align")
    p.add_argument("--prematch", dest="no_prematch", action="store_false",
                   help="let align pair proteins of the same name (default: --no-prematch)")
    p.add_argument("--svg", help="write the curve to this SVG file")
    p.add_argument("--go1", help="GO annotations of NET1 (with --go2: GOC and JACCARD columns)")
    p.add_argument("--go2", help="GO annotations of NET2")
    p.add_argument("--jobs", type=int, default=1,
                   help="weights run at once (each with --threads threads; mind the machine's cores)")
    args = p.parse_args()
    if bool(args.go1) != bool(args.go2):
        p.error("--go1 and --go2 go together")
    os.makedirs(args.workdir, exist_ok=True)
    best = read_bitscores(args.bitscores)
    weights = [float(text) for text in args.weights.split(",")]
    rows = []
    print("A\tEC\tS3\thit share\tmean bitscore" + ("\tGOC\tJACCARD" if args.go1 else ""))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs = [pool.submit(run_one, args, weight) for weight in weights]
        for weight, run in zip(weights, runs):
            m, aln = run.result()
            share, mean = sequence_figures(read_alignment(aln), best)
            rows.append({"A": weight, "EC": m.get("EC", 0.0), "S3": m.get("S3", 0.0), "hit share": share})
            extra = "\t%.4f\t%.4f" % function_figures(args, aln) if args.go1 else ""
            print("%g\t%.4f\t%.4f\t%.4f\t%.2f%s" % (weight, rows[-1]["EC"], rows[-1]["S3"], share, mean, extra),
                  flush=True)
    if args.svg:
        svg_curve(rows, args.svg)


if __name__ == "__main__":
    main()
