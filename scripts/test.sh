#!/bin/sh
# Installs what is missing, builds Ombrix with its tests and runs the whole suite.
#   scripts/test.sh [build-dir] [extra cmake arguments...]
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
[ $# -gt 0 ] && shift
scripts/install-deps.sh
scripts/build.sh "$BUILD_DIR" -DOMBRIX_TESTS=ON "$@"
JOBS=$(nproc 2>/dev/null || echo 4)
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS"
