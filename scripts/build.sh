#!/bin/sh
# Configures and builds Ombrix into a build directory (default: build).
#   scripts/build.sh [build-dir] [extra cmake arguments...]
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
[ $# -gt 0 ] && shift
JOBS=$(nproc 2>/dev/null || echo 4)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
