#!/usr/bin/env python3
"""Side-by-side measurements of two builds (runs interleaved, medians of repeats).

    compare_builds.py speed     --old <build> --new <build> [--repeats 3] [--cases a,b]
    compare_builds.py quality   --old <build> --new <build> [--repeats 3] [--maxiter 200]
    compare_builds.py synthetic --new <build> [--old <build>] [--sizes 5000,14000,20000]

A build is a build folder of the project configured with -DKESTAN_BUILD_BENCH=ON
(it has kestan and bench/RoundBench). An older build that has no RoundBench can
be given one by building bench/RoundBench.cpp against it: the program uses only
what every build offers.

speed:     preparation time, seconds per round with 1, 2 and 4 workers and peak
           memory (RoundBench under /usr/bin/time -v) on syeast0-syeast25 (no
           prematching) and yeast-human; speed-up from 1 to 4 workers.
quality:   EC, ICS and S3 (bench/alignment_quality.py) after --maxiter rounds of
           the real program on syeast0-syeast05 and syeast0-syeast25 (with their
           graphlet signatures, no prematching) and yeast-human.
synthetic: preparation time, seconds per round with 4 workers and peak memory
           on generated pairs (bench/make_synthetic.py) of the given sizes.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "data"))

SPEED_CASES = {
    "syeast0-syeast25": dict(files=["syeast/syeast0.sif", "syeast/syeast25.sif"], args=[], rounds=20, warmup=3),
    "yeast-human": dict(files=["yeast-human/yeast.sif", "yeast-human/human.sif"], args=["--prematch"], rounds=8,
                        warmup=2),
}
QUALITY_CASES = {
    "syeast0-syeast05": dict(nets=["syeast/syeast0", "syeast/syeast05"], graphlets=True, prematch=False),
    "syeast0-syeast25": dict(nets=["syeast/syeast0", "syeast/syeast25"], graphlets=True, prematch=False),
    "yeast-human": dict(nets=["yeast-human/yeast", "yeast-human/human"], graphlets=False, prematch=True),
}


def timed(cmd, cwd=None):
    """Runs cmd under /usr/bin/time -v; returns (stderr text, peak RSS in MB)."""
    p = subprocess.run(["/usr/bin/time", "-v"] + cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", p.stderr)
    if p.returncode != 0 or not m:
        sys.exit("failed (%d): %s\n%s" % (p.returncode, " ".join(cmd), p.stderr[-2000:]))
    return p.stderr, int(m.group(1)) / 1024.0


def round_bench(build, files, args, threads, rounds, warmup):
    cmd = [os.path.join(build, "bench", "RoundBench"), "--threads", str(threads), "--rounds", str(rounds),
           "--warmup", str(warmup)] + args + files
    err, rss = timed(cmd)
    m = re.search(r"prep_s ([\d.]+) round_s ([\d.]+)", err)
    if not m:
        sys.exit("no result from " + " ".join(cmd))
    return float(m.group(1)), float(m.group(2)), rss


def med(xs):
    return statistics.median(xs)


def speed(a):
    builds = [("old", a.old), ("new", a.new)]
    cases = a.cases.split(",") if a.cases else list(SPEED_CASES)
    for name in cases:
        c = SPEED_CASES[name]
        files = [os.path.join(DATA, f) for f in c["files"]]
        res = {}  # (build, threads) -> list of (prep, round, rss)
        for rep in range(a.repeats):
            for threads in (1, 2, 4):
                for label, build in builds:
                    r = round_bench(build, files, c["args"], threads, c["rounds"], c["warmup"])
                    res.setdefault((label, threads), []).append(r)
                    print("  %s rep %d %s %d workers: prep %.2f s, %.4f s/round, %.0f MB" %
                          (name, rep + 1, label, threads, r[0], r[1], r[2]), flush=True)
        print("\n%s (%d rounds after %d warm-up rounds, medians of %d):" % (name, c["rounds"], c["warmup"],
                                                                           a.repeats))
        print("| workers | old s/round | new s/round | new/old | old prep s | new prep s | old MB | new MB |")
        print("|---|---|---|---|---|---|---|---|")
        per = {}
        for threads in (1, 2, 4):
            o = res[("old", threads)]
            n = res[("new", threads)]
            ro, rn = med([x[1] for x in o]), med([x[1] for x in n])
            per[threads] = (ro, rn)
            print("| %d | %.4f | %.4f | %.2f | %.2f | %.2f | %.0f | %.0f |" %
                  (threads, ro, rn, rn / ro, med([x[0] for x in o]), med([x[0] for x in n]),
                   med([x[2] for x in o]), med([x[2] for x in n])))
        print("speed-up 1 -> 4 workers: old %.2f, new %.2f\n" % (per[1][0] / per[4][0], per[1][1] / per[4][1]),
              flush=True)


def quality(a):
    script = os.path.join(HERE, "alignment_quality.py")
    builds = [("old", a.old), ("new", a.new)]
    for name, c in QUALITY_CASES.items():
        res = {}
        for rep in range(a.repeats):
            for label, build in builds:
                with tempfile.TemporaryDirectory() as tmp:
                    n0, n1 = (os.path.join(DATA, x) for x in c["nets"])
                    cmd = [os.path.join(build, "kestan"), "--groups", "G0", "G1", "--sif", n0 + ".sif", "G0",
                           "--sif", n1 + ".sif", "G1", "--maxiter", str(a.maxiter), "--threads", str(a.threads),
                           "--no-workfiles", "--save", "run.state"]
                    if c["graphlets"]:
                        cmd += ["--grsig", n0 + ".gdv73", "G0", "--grsig", n1 + ".gdv73", "G1"]
                    if not c["prematch"]:
                        cmd += ["--no-prematch"]
                    timed(cmd, cwd=tmp)
                    out = subprocess.run([sys.executable, script, os.path.join(tmp, "run.state.txt"), n0 + ".el",
                                          n1 + ".el"], stdout=subprocess.PIPE, text=True, check=True).stdout
                vals = dict(zip(out.split()[0::2], out.split()[1::2]))
                res.setdefault(label, []).append(vals)
                print("  %s rep %d %s: %s" % (name, rep + 1, label, out.strip()), flush=True)
        print("\n%s after %d rounds (medians of %d):" % (name, a.maxiter, a.repeats))
        print("| build | EC | ICS | S3 | NC |")
        print("|---|---|---|---|---|")
        for label, _ in builds:
            row = [med([float(v[k]) for v in res[label]]) for k in ("EC", "ICS", "S3", "NC")]
            print("| %s | %.4f | %.4f | %.4f | %.4f |" % tuple([label] + row))
        print(flush=True)


def synthetic(a):
    builds = [("new", a.new)] + ([("old", a.old)] if a.old else [])
    with tempfile.TemporaryDirectory() as tmp:
        for size in [int(s) for s in a.sizes.split(",")]:
            prefix = os.path.join(tmp, "syn%d" % size)
            subprocess.run([sys.executable, os.path.join(HERE, "make_synthetic.py"), str(size), prefix], check=True)
            files = [prefix + "-a.sif", prefix + "-b.sif"]
            res = {}
            for rep in range(a.repeats):
                for label, build in builds:
                    r = round_bench(build, files, [], 4, a.rounds, 1)
                    res.setdefault(label, []).append(r)
                    print("  %d rep %d %s: prep %.2f s, %.4f s/round, %.0f MB" % (size, rep + 1, label, *r),
                          flush=True)
            for label, _ in builds:
                rs = res[label]
                print("| %d | %s | %.2f | %.4f | %.0f |" % (size, label, med([x[0] for x in rs]),
                                                             med([x[1] for x in rs]), med([x[2] for x in rs])),
                      flush=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("mode", choices=["speed", "quality", "synthetic"])
    p.add_argument("--old")
    p.add_argument("--new", required=True)
    p.add_argument("--repeats", type=int, default=3)
    p.add_argument("--cases")
    p.add_argument("--maxiter", type=int, default=200)
    p.add_argument("--threads", type=int, default=4)
    p.add_argument("--sizes", default="5000,14000,20000")
    p.add_argument("--rounds", type=int, default=5)
    a = p.parse_args()
    if a.mode != "synthetic" and not a.old:
        p.error("--old is needed for " + a.mode)
    {"speed": speed, "quality": quality, "synthetic": synthetic}[a.mode](a)


if __name__ == "__main__":
    main()
