#!/bin/sh
# Installs what is missing, builds Ombrix and runs it on the shipped bar.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DOMBRIX_TESTS=OFF -DOMBRIX_BENCH=OFF
mkdir -p out
cd out
../build/ombrix -i ../examples/bar.str
