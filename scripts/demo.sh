#!/bin/sh
# Installs what is missing, builds Ombrix and runs it on the shipped bar.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target ombrix -j "$(nproc 2>/dev/null || echo 4)"
mkdir -p out
cd out
# The default solver at 1 MHz, where the skin depth (66 um) is far larger
# than the bar's 2 um thickness: R and L are those of direct current.
../build/ombrix -i ../examples/bar.str -b 1e6 -e 1e6
