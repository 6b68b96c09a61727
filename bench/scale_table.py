#!/usr/bin/env python3
"""Time and peak memory of `kestan-tools align` by the size of the pair.

scale_table.py TOOLS MAKE_SCALE WORKDIR [--sizes 1000:5,5000:15,...] [--maxsecs 180] [--threads 4] [--seed 1]

For each NODES:LINKS it makes a pair with make_scale.py (a preferential-attachment network and a copy with
10 % of its interactions rewired, with the true mapping) in WORKDIR/pNODES-LINKS (kept for later runs), runs
`TOOLS align A.el B.el --maxsecs S --threads T` under /usr/bin/time -v from a fresh output prefix
(counting the signatures in the budget); when the budget ran out while counting, once more with the
signatures found in the work folder, as a second run on the same networks finds them. Each run is
scored, with the truth, by `TOOLS eval`. Prints one Markdown table row per run: proteins, interactions, run, wall time, peak memory (the largest of the
program and kestan), EC, the truth's EC, NC, or why there is no alignment. One pair at a time.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def evaluate(tools, a, b, aln, truth):
    r = run([tools, 'eval', a, b, aln, '--truth', truth, '--json'])
    if r.returncode != 0:
        return None
    return json.loads(r.stdout)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('tools')
    ap.add_argument('make_scale')
    ap.add_argument('workdir')
    ap.add_argument('--sizes', default='1000:5,5000:15,10000:15,20000:15,50000:20')
    ap.add_argument('--maxsecs', type=int, default=180)
    ap.add_argument('--threads', type=int, default=4)
    ap.add_argument('--seed', type=int, default=1)
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    print('| proteins | interactions | run | time (s) | peak memory | EC | truth EC | NC | note |')
    print('|---|---|---|---|---|---|---|---|---|')
    for size in args.sizes.split(','):
        nodes, links = (int(x) for x in size.split(':'))
        pair = os.path.join(args.workdir, 'p%d-%d' % (nodes, links))
        a, b, truth = (os.path.join(pair, f) for f in ('A.el', 'B.el', 'truth.txt'))
        if not os.path.exists(truth):
            r = run([sys.executable, args.make_scale, str(nodes), str(links), pair, '--seed', str(args.seed)])
            if r.returncode != 0:
                sys.exit('make_scale.py failed: ' + r.stderr)
        with open(a) as f:
            interactions = sum(1 for _ in f)
        prefix = os.path.join(pair, 'run')
        shutil.rmtree(prefix + '.work', ignore_errors=True)
        want = None
        for which in ('first', 'second'):
            began = time.monotonic()
            r = run(['/usr/bin/time', '-v', args.tools, 'align', a, b, '-o', prefix, '--maxsecs', str(args.maxsecs),
                     '--threads', str(args.threads)])
            secs = time.monotonic() - began
            peak = re.search(r'Maximum resident set size \(kbytes\): (\d+)', r.stderr)
            peak_gb = int(peak.group(1)) / 1024 / 1024 if peak else float('nan')
            note = ec = tec = nc = ''
            if r.returncode == 0:
                got = evaluate(args.tools, a, b, prefix + '.aln', truth)
                want = want or evaluate(args.tools, a, b, truth, truth)
                if got and want:
                    ec, tec, nc = '%.3f' % got['EC'], '%.3f' % want['EC'], '%.3f' % got['NC']
            else:
                lines = [l for l in r.stderr.splitlines() if 'align:' in l]
                note = lines[-1].split('align: ', 1)[-1] if lines else 'exit status %d' % r.returncode
            print('| %d | %d | %s | %.0f | %.2f GB | %s | %s | %s | %s |' % (nodes, interactions, which, secs, peak_gb,
                                                                           ec, tec, nc, note), flush=True)
            if 'counting' not in note:
                break


if __name__ == '__main__':
    main()
