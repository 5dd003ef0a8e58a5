#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) and runs each one
# from its seed corpus for a bounded time: the readers (blockfile, structure,
# meshfile) and the whole run on what they read (run).
#   scripts/fuzz.sh [build-dir] [seconds per target] [extra libFuzzer options...]
# A crash, sanitizer report, leak, slow input (over 5 s) or out-of-memory
# fails the run: the input that caused it is left in <build-dir>/fuzz-artifacts
# and its path printed. New inputs go to <build-dir>/fuzz-corpus/<target>; the
# seeds under tests/fuzz/corpus are only read.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-fuzz}
SECONDS_EACH=${2:-60}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 4)}

scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOMBRIX_FUZZ=ON
cmake --build "$BUILD_DIR" -j "$JOBS"

BUILD_ABS=$(cd "$BUILD_DIR" && pwd)
ARTIFACTS="$BUILD_ABS/fuzz-artifacts"
mkdir -p "$ARTIFACTS"
status=0
for target in blockfile structure meshfile run; do
    corpus="$BUILD_ABS/fuzz-corpus/$target"
    log="$BUILD_ABS/fuzz-$target.log"
    mkdir -p "$corpus"
    # The whole run reads both kinds of file: both dictionaries.
    dict="tests/fuzz/$target.dict"
    if [ "$target" = run ]; then
        dict="$BUILD_ABS/fuzz-run.dict"
        cat tests/fuzz/structure.dict tests/fuzz/meshfile.dict >"$dict"
    fi
    echo "fuzz: $target for ${SECONDS_EACH} s (log $log)"
    # Standard output of the readers is dropped by the targets themselves.
    if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$BUILD_ABS/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=5 \
            -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=16384 \
            -dict="$dict" -artifact_prefix="$ARTIFACTS/$target-" \
            -print_final_stats=1 "$@" "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1
    then
        grep -E "^#[0-9]+[[:space:]]+DONE" "$log" || tail -n 3 "$log"
    else
        status=1
        echo "fuzz: $target FAILED; the end of its log:"
        tail -n 60 "$log"
        for f in "$ARTIFACTS/$target"-*; do
            [ -e "$f" ] && echo "fuzz: input that failed: $f"
        done
    fi
done
exit $status
