#!/usr/bin/env python3
"""kestan.align against kestan-tools align on the same pair, seed and budget.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_vs_command.py NET1 NET2 \\
        [--tools build/kestan-tools] [--seconds 20 | --rounds R] [--seed 7] [--threads 4] [--runs 3] \\
        [--options "--no-prematch"]

Runs the two alternately (each run in a fresh process and a fresh work
folder), the module on NetworkX graphs read from the files. Prints per run the
wall time of the command and of the call, the peak memory (summed PSS of the
process tree; for the module less the interpreter's own before the call),
EC, ICS and S3, whether the two alignments are the same, and the medians.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

CHILD = r"""
import json, sys, time, networkx as nx, kestan
a1, a2, seconds, rounds, seed, threads, out, options = json.loads(sys.argv[1])
def pss():
    for line in open("/proc/self/smaps_rollup"):
        if line.startswith("Pss:"):
            return int(line.split()[1])
g1, g2 = nx.read_edgelist(a1), nx.read_edgelist(a2)
pipeline = []
run_align = kestan._kestan.run_align
def timed(*args):
    t = time.monotonic()
    r = run_align(*args)
    pipeline.append(time.monotonic() - t)
    return r
kestan._kestan.run_align = timed
before = pss()
sys.stdout.write("before %d\n" % before); sys.stdout.flush()
t = time.monotonic()
a = kestan.align(g1, g2, seconds=seconds, rounds=rounds, seed=seed, threads=threads, options=options)
dt = time.monotonic() - t
a.save(out)
print(json.dumps({"secs": dt, "own": dt - pipeline[0], "EC": a.ec, "ICS": a.ics, "S3": a.s3}))
"""


def tree_pss(root):
    todo, total = [root], 0
    while todo:
        pid = todo.pop()
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                total += next(int(l.split()[1]) for l in f if l.startswith("Pss:"))
            for t in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/children" % (pid, t)) as f:
                    todo += [int(x) for x in f.read().split()]
        except (OSError, StopIteration):
            pass
    return total


def watch(cmd, **kw):
    """Runs cmd; returns (wall seconds, peak tree PSS in KB, stdout)."""
    t = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, **kw)
    peak = 0
    while p.poll() is None:
        peak = max(peak, tree_pss(p.pid))
        time.sleep(0.01)
    return time.monotonic() - t, peak, p.stdout.read()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("net1")
    ap.add_argument("net2")
    ap.add_argument("--tools", default="build/kestan-tools")
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--rounds", type=int)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--options", default="")
    a = ap.parse_args()
    import json
    options = shlex.split(a.options)
    seconds = 0 if a.rounds else a.seconds
    rows = []
    with tempfile.TemporaryDirectory(prefix="kestan-bench-") as d:
        for run in range(a.runs):
            prefix = os.path.join(d, "cmd%d" % run)
            cmd = [a.tools, "align", a.net1, a.net2, "-o", prefix, "--seed", str(a.seed), "--threads",
                   str(a.threads), "--maxsecs", str(seconds)] + options
            if a.rounds:
                cmd += (["--"] if "--" not in options else []) + ["--maxiter", str(a.rounds)]
            c_secs, c_mem, c_out = watch(cmd)
            figures = dict(l.split("\t") for l in c_out.splitlines() if "\t" in l)
            mod_out = os.path.join(d, "mod%d.aln" % run)
            arg = json.dumps([os.path.abspath(a.net1), os.path.abspath(a.net2), seconds, a.rounds, a.seed,
                              a.threads, mod_out, options])
            m_wall, m_mem, m_out = watch([sys.executable, "-c", CHILD, arg])
            lines = m_out.splitlines()
            before = int(lines[0].split()[1])
            res = json.loads(lines[1])
            same = open(prefix + ".aln").read() == open(mod_out).read()
            rows.append((c_secs, res["secs"], c_mem, m_mem - before, res["own"]))
            print("run %d: command %.2f s %d KB  EC %s ICS %s S3 %s | module call %.2f s (%.3f s outside the "
                  "pipeline) %d KB (+%d KB interpreter)"
                  "  EC %.4f ICS %.4f S3 %.4f | same alignment: %s"
                  % (run + 1, c_secs, c_mem, figures.get("EC"), figures.get("ICS"), figures.get("S3"), res["secs"],
                     res["own"], m_mem - before, before, res["EC"], res["ICS"], res["S3"], same), flush=True)
    med = [statistics.median(r[i] for r in rows) for i in range(5)]
    print("medians: command %.2f s, module call %.2f s (difference %+.2f s; outside the pipeline %.3f s); "
          "peak memory command %d KB, module call %d KB" % (med[0], med[1], med[1] - med[0], med[4], med[2], med[3]))


if __name__ == "__main__":
    main()
