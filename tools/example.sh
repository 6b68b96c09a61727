#!/usr/bin/env bash
# Builds kestan and kestan-tools and aligns the two shipped example networks
# (300 and 299 proteins, B a renamed, perturbed copy of A) with the pipeline:
# graphlet signatures, seed alignments and 30 seconds of local search. Writes
# example-run/ with the alignment, kestan's state with the seeds, the course of
# the run and the report page, then counts the pairs that agree with the true mapping.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kestan kestan-tools
mkdir -p example-run
build/kestan-tools align examples/netA.sif examples/netB.sif --maxsecs 30 -o example-run/example "$@"
echo
awk -F'\t' 'FNR == NR { if ($1 !~ /^#/) truth[$1] = $2; next }
            { n++; if (truth[$1] == $2) ok++ }
            END { printf "Pairs agreeing with examples/true_mapping.txt: %d of %d\n", ok, n }' \
  examples/true_mapping.txt example-run/example.aln
echo "Alignment: example-run/example.aln"
echo "Report page (open it in a browser): example-run/example.html"
