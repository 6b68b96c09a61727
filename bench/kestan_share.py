#!/usr/bin/env python3
"""Does kestan's evolutionary search earn its share of `kestan-tools align`'s time?

Runs align on every pair with --kestan-search and with --no-kestan-search, the two settings interleaved
run by run (so that the machine's load falls on both alike), each run pinned with taskset to
its own CPUs. Every finished run is appended at once as a JSON line to --results, and runs
already there are skipped, so an interrupted measurement resumes where it stopped.

Pairs: the equal-protein pairs syeast0-05, syeast0-25 and yeast-human; every folder of
DATA/pairs/ (a known truth); DATA/blast-pair with its bitscores; and any --bits-pair
DIR (G1.el, G2.el, truth.txt, bitscores.tsv, as make_pair.py and make_bitscores.py make them).

Per run: EC, ICS, S3 (align's output, checked against evalaln.py), NC (pairs with a truth,
as the share of the partnered proteins of G1 mapped to their partner), SEQ (with bitscores:
align's figure, and the share of aligned pairs with a BLAST hit counted here), whether align
said that "a seed alignment has a higher ... than the search's" (kestan's search lost to a
seed), the "local search on M: X -> Y" values, and whether kestan ran at all.

    python3 bench/kestan_share.py --runs 3 --bits-pair DIR ...      # measure
    python3 bench/kestan_share.py --report                          # tables from --results
"""
import argparse
import json
import os
import queue
import re
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETTINGS = ("kestan", "no-kestan")


def read_pairs(path):
    out = {}
    with open(path) as f:
        for line in f:
            t = line.split()
            if len(t) >= 2:
                out[t[0]] = t[1]
    return out


def node_set(path):
    nodes = set()
    with open(path) as f:
        for line in f:
            t = line.split()
            if len(t) >= 2:
                nodes.update(t[:2])
    return nodes


def hit_pairs(path):
    """Unordered protein pairs with a bitscore line (BLAST's noise lines simply never match)."""
    hits = set()
    with open(path, errors="replace") as f:
        for line in f:
            t = line.rstrip("\n").split("\t")
            if len(t) >= 3 and t[0] and t[1]:
                hits.add((t[0], t[1]) if t[0] < t[1] else (t[1], t[0]))
    return hits


def cases(data, bits_dirs):
    """dicts: name, kind, g1, g2, truth (None / 'same' / path), bits (None / path)"""
    out = []
    sy = os.path.join(data, "syeast")
    for other in ("05", "25"):
        out.append(dict(name="syeast0-" + other, kind="equal", g1=os.path.join(sy, "syeast0.el"),
                        g2=os.path.join(sy, "syeast%s.el" % other), truth="same", bits=None))
    yh = os.path.join(data, "yeast-human")
    out.append(dict(name="yeast-human", kind="equal", g1=os.path.join(yh, "yeast.el"),
                    g2=os.path.join(yh, "human.el"), truth=None, bits=None))
    pairs = os.path.join(data, "pairs")
    for d in sorted(os.listdir(pairs)):
        p = os.path.join(pairs, d)
        if os.path.isfile(os.path.join(p, "G1.el")):
            out.append(dict(name=d, kind="truth", g1=os.path.join(p, "G1.el"), g2=os.path.join(p, "G2.el"),
                            truth=os.path.join(p, "truth.txt"), bits=None))
    bp = os.path.join(data, "blast-pair")
    out.append(dict(name="blast-pair", kind="bits", g1=os.path.join(bp, "net1.el"), g2=os.path.join(bp, "net2.el"),
                    truth=None, bits=os.path.join(bp, "bitscores.tsv")))
    for d in bits_dirs:
        d = os.path.abspath(d)
        out.append(dict(name=os.path.basename(d.rstrip("/")) + "+bits", kind="bits", g1=os.path.join(d, "G1.el"),
                        g2=os.path.join(d, "G2.el"), truth=os.path.join(d, "truth.txt"),
                        bits=os.path.join(d, "bitscores.tsv")))
    return out


def parse_err(err):
    r = {}
    m = re.search(r"a seed alignment has a higher (\S+) \(([0-9.]+)\) than the search's \(([0-9.]+)\)", err)
    r["seed_beat_search"] = bool(m)
    if m:
        r["seed_value"], r["search_value"] = float(m.group(2)), float(m.group(3))
    m = re.search(r"local search on (\S+): ([0-9.]+) -> ([0-9.]+)", err)
    if m:
        r["objective"], r["ls_from"], r["ls_to"] = m.group(1), float(m.group(2)), float(m.group(3))
    else:
        m = re.search(r"local search on (\S+): no gain on ([0-9.]+)", err)
        if m:
            r["objective"], r["ls_from"], r["ls_to"] = m.group(1), float(m.group(2)), float(m.group(2))
    m = re.search(r"the search ended after (\d+) rounds?.*kestan ran ([0-9.]+) s", err)
    r["kestan_ran"] = bool(m)
    if m:
        r["kestan_rounds"], r["kestan_secs"] = int(m.group(1)), float(m.group(2))
    # align itself skips kestan when its preparation would eat the budget.
    r["kestan_skipped"] = "kestan's preparation would take" in err or "kestan was stopped before" in err
    return r


def one_run(args, case, setting, run, cpus):
    prefix = os.path.join(args.workdir, "%s.%s.run%d" % (case["name"], setting, run))
    cmd = ["taskset", "-c", cpus, args.binary, "align", case["g1"], case["g2"], "-o", prefix,
           "--maxsecs", str(args.seconds), "--threads", str(args.threads), "--no-prematch"]
    if case["bits"]:
        cmd += ["--bitscores", case["bits"]]
    # Both settings named, whatever the default of the build.
    cmd.append("--no-kestan-search" if setting == "no-kestan" else "--kestan-search")
    t0 = time.monotonic()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    rec = dict(pair=case["name"], kind=case["kind"], setting=setting, run=run, cpus=cpus,
               wall=round(time.monotonic() - t0, 1), rc=p.returncode, cmd=" ".join(cmd))
    with open(prefix + ".err", "w") as f:
        f.write(p.stderr)
    if p.returncode != 0:
        rec["error"] = p.stderr[-500:]
        return rec
    for k, v in re.findall(r"^(EC|ICS|S3|SEQ)\t([0-9.]+)$", p.stdout, re.M):
        rec[k] = float(v)
    rec.update(parse_err(p.stderr))
    aln = read_pairs(prefix + ".aln")
    # An independent score of the written alignment.
    ev = subprocess.run([sys.executable, args.evalaln, case["g1"], case["g2"], prefix + ".aln"],
                        stdout=subprocess.PIPE, text=True).stdout
    for k, v in re.findall(r"\b(EC|S3)=([0-9.]+)", ev):
        rec["eval_" + k] = float(v)
    if case["truth"] == "same":
        g1 = node_set(case["g1"])
        rec["NC"] = sum(1 for a in g1 if aln.get(a) == a) / len(g1)
    elif case["truth"]:
        truth = read_pairs(case["truth"])
        rec["NC"] = sum(1 for a, b in truth.items() if aln.get(a) == b) / len(truth)
    if case["bits"]:
        hits = hit_pairs(case["bits"])
        rec["hit_share"] = sum(1 for a, b in aln.items() if ((a, b) if a < b else (b, a)) in hits) / max(1, len(aln))
    # Keep the disk small: the alignment and the log stay, kestan's state and work folder go.
    for ext in (".state",):
        if os.path.exists(prefix + ext):
            os.remove(prefix + ext)
    subprocess.run(["rm", "-rf", prefix + ".work"])
    return rec


def load(path):
    done = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.strip():
                    done.append(json.loads(line))
    return done


def measure(args):
    os.makedirs(args.workdir, exist_ok=True)
    todo_cases = cases(args.data, args.bits_pair)
    if args.only:
        todo_cases = [c for c in todo_cases if re.search(args.only, c["name"])]
    done = {(r["pair"], r["setting"], r["run"]) for r in load(args.results) if r.get("rc") == 0}
    # Run-major order, and the two settings of a pair side by side (their order swapped
    # every run): both settings of a pair run at the same time, under the same load.
    jobs = []
    for run in range(args.runs):
        for i, c in enumerate(todo_cases):
            order = SETTINGS if (run + i) % 2 == 0 else SETTINGS[::-1]
            for s in order:
                if (c["name"], s, run) not in done:
                    jobs.append((c, s, run))
    sys.stderr.write("%d runs to do\n" % len(jobs))
    slots = queue.Queue()
    for cpus in args.cpus.split(","):
        slots.put(cpus)
    lock = threading.Lock()
    work = queue.Queue()
    for j in jobs:
        work.put(j)

    def worker():
        while True:
            try:
                c, s, run = work.get_nowait()
            except queue.Empty:
                return
            cpus = slots.get()
            try:
                rec = one_run(args, c, s, run, cpus)
            finally:
                slots.put(cpus)
            with lock:
                with open(args.results, "a") as f:
                    f.write(json.dumps(rec) + "\n")
                sys.stderr.write("%s %s run %d: rc %d EC %s S3 %s NC %s SEQ %s lost-to-seed %s LS %s->%s (%.0f s)\n" % (
                    c["name"], s, run, rec["rc"], rec.get("EC"), rec.get("S3"), rec.get("NC"), rec.get("SEQ"),
                    rec.get("seed_beat_search"), rec.get("ls_from"), rec.get("ls_to"), rec["wall"]))

    threads = [threading.Thread(target=worker) for _ in range(len(args.cpus.split(",")))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def summary(vals, digits=3):
    vals = [v for v in vals if v is not None]
    if not vals:
        return "-"
    med = statistics.median(vals)
    return "%.*f (%.*f–%.*f)" % (digits, med, digits, min(vals), digits, max(vals))


def report(args):
    recs = [r for r in load(args.results) if r.get("rc") == 0]
    failed = [r for r in load(args.results) if r.get("rc") != 0]
    names = []
    for r in recs:
        if r["pair"] not in names:
            names.append(r["pair"])
    for name in names:
        rs = [r for r in recs if r["pair"] == name]
        bits = rs[0]["kind"] == "bits"
        print("### %s\n" % name)
        cols = ["objective (LS end)", "S3", "EC"] + (["SEQ", "BLAST-hit share"] if bits else []) + \
            (["NC"] if any("NC" in r for r in rs) else [])
        print("| setting | runs | " + " | ".join(cols) + " | LS start -> end (median) | wall s |")
        print("|---" * (len(cols) + 4) + "|")
        for s in SETTINGS:
            ss = [r for r in rs if r["setting"] == s]
            if not ss:
                continue
            keys = ["ls_to", "S3", "EC"] + (["SEQ", "hit_share"] if bits else []) + \
                (["NC"] if any("NC" in r for r in rs) else [])
            cells = [summary([r.get(k) for r in ss], 4 if k in ("ls_to", "S3", "EC") else 3) for k in keys]
            lsf = statistics.median([r["ls_from"] for r in ss if "ls_from" in r]) if any("ls_from" in r for r in ss) else None
            lst = statistics.median([r["ls_to"] for r in ss if "ls_to" in r]) if any("ls_to" in r for r in ss) else None
            ls = "-" if lsf is None else "%.4f -> %.4f" % (lsf, lst)
            print("| %s | %d | %s | %s | %.0f |" % ("with kestan's search" if s == "kestan" else "--no-kestan-search",
                                                  len(ss), " | ".join(cells), ls, statistics.median(r["wall"] for r in ss)))
        ks = [r for r in rs if r["setting"] == "kestan"]
        ran = [r for r in ks if r.get("kestan_ran")]
        beat = [r for r in ran if not r.get("seed_beat_search")]
        skipped = sum(1 for r in ks if r.get("kestan_skipped"))
        print("\nkestan's search ran in %d of %d runs%s; it beat every seed alignment in %d of them." % (
            len(ran), len(ks), (" (align skipped it in %d)" % skipped) if skipped else "", len(beat)))
        # Paired by run index: both settings of a run ran side by side.
        nk = {r["run"]: r for r in rs if r["setting"] == "no-kestan"}
        pairs = [(r, nk[r["run"]]) for r in ks if r["run"] in nk and "ls_to" in r and "ls_to" in nk[r["run"]]]
        if pairs:
            wins = sum(1 for a, b in pairs if a["ls_to"] > b["ls_to"])
            print("Run by run, the final objective was higher with kestan's search in %d of %d runs." % (wins, len(pairs)))
        bad = [r for r in rs if "eval_S3" in r and "S3" in r and abs(r["eval_S3"] - r["S3"]) > 5e-4]
        if bad:
            print("evalaln.py disagrees with align's S3 in %d runs." % len(bad))
        print()
    # One line per pair: the objective the pipeline raises, both settings side by side.
    print("### All pairs: the objective at the end (median of runs)\n")
    print("| pair | kind | with kestan's search | --no-kestan-search | difference | higher with kestan (paired runs) "
          "| kestan ran / beat every seed |")
    print("|---|---|---|---|---|---|---|")
    for name in names:
        rs = [r for r in recs if r["pair"] == name and "ls_to" in r]
        k = [r["ls_to"] for r in rs if r["setting"] == "kestan"]
        n = [r["ls_to"] for r in rs if r["setting"] == "no-kestan"]
        if not k or not n:
            continue
        nk = {r["run"]: r["ls_to"] for r in rs if r["setting"] == "no-kestan"}
        paired = [(r["ls_to"], nk[r["run"]]) for r in rs if r["setting"] == "kestan" and r["run"] in nk]
        ks = [r for r in rs if r["setting"] == "kestan"]
        ran = [r for r in ks if r.get("kestan_ran")]
        beat = sum(1 for r in ran if not r.get("seed_beat_search"))
        print("| %s | %s | %.4f | %.4f | %+.4f | %d of %d | %d of %d / %d |" % (
            name, rs[0]["kind"], statistics.median(k), statistics.median(n), statistics.median(k) - statistics.median(n),
            sum(1 for a, b in paired if a > b), len(paired), len(ran), len(ks), beat))
    print()
    if failed:
        print("Failed runs: " + ", ".join("%s %s run %d (rc %d)" % (r["pair"], r["setting"], r["run"], r["rc"])
                                         for r in failed))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--data", default="/work/shared/data")
    ap.add_argument("--evalaln", default="/work/shared/tools/evalaln.py")
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "kestan-tools"))
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cpus", default="9-10,11-12,13-14",
                    help="comma-separated CPU sets, one run at a time on each (default 9-10,11-12,13-14)")
    ap.add_argument("--bits-pair", action="append", default=[], help="a folder with G1.el, G2.el, truth.txt, bitscores.tsv")
    ap.add_argument("--only", default="", help="a regular expression: only the pairs whose names match")
    ap.add_argument("--results", default=os.path.join(ROOT, "bench", "out", "kestan_share.jsonl"))
    ap.add_argument("--workdir", default=os.path.join(ROOT, "bench", "out", "kestan_share"))
    ap.add_argument("--report", action="store_true", help="print the tables from --results and stop")
    args = ap.parse_args()
    if args.report:
        report(args)
    else:
        measure(args)


if __name__ == "__main__":
    main()
