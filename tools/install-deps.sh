#!/usr/bin/env bash
# Installs the Debian packages kestan needs to build and test, if missing.
# Uses sudo when not run as root. Pass --fuzz to add clang for the fuzz targets.
# chromium and python3 run the report page's browser tests; NetworkX reads export's GraphML back;
# pybind11, NumPy and pytest build and test the Python package; zlib and pugixml are kestan-tools' readers of
# gzip-compressed networks, GO files and GraphML; igraph lays out the report's graph.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libsdl2-dev liblzf-dev libmurmurhash-dev zlib1g-dev libpugixml-dev libcli11-dev libgtest-dev
  libbenchmark-dev libigraph-dev libopenmpi-dev openmpi-bin chromium python3 python3-networkx pybind11-dev python3-dev
  python3-numpy python3-pytest)
# The fuzzer runtime comes with libclang-rt-dev, which clang only recommends.
if [ "${1:-}" = "--fuzz" ]; then pkgs+=(clang libclang-rt-dev); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm installs the report page's graph library at configure time (web/package-lock.json);
# a Node.js that brings its own npm will do.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all build dependencies are installed"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
