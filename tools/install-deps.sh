#!/usr/bin/env bash
# Installs the Debian packages kestan needs to build and test, if missing.
# Uses sudo when not run as root. Pass --fuzz to add clang for the fuzz targets.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libsdl2-dev liblzf-dev libmurmurhash-dev libcli11-dev libgtest-dev
  libbenchmark-dev libopenmpi-dev openmpi-bin pybind11-dev python3-dev python3-networkx python3-numpy python3-pytest)
# The fuzzer runtime comes with libclang-rt-dev, which clang only recommends.
if [ "${1:-}" = "--fuzz" ]; then pkgs+=(clang libclang-rt-dev); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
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
