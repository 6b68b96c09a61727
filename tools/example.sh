#!/usr/bin/env bash
# Builds kestan and aligns the two shipped example networks (300 proteins each,
# B a renamed, perturbed copy of A). Writes example-run/ with the state file,
# the results report and the statistics log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kestan
mkdir -p example-run
cd example-run
../build/kestan --groups A B --sif ../examples/netA.sif A --sif ../examples/netB.sif B \
  --maxiter 300 --save example.state --logfile example.log "$@"
echo
echo "Results: example-run/example.state.txt (true mapping: examples/true_mapping.txt)"
