#!/bin/sh
# The accuracy study: copper bars on three meshes each from 1 MHz to 10 GHz,
# the two terminal-current estimates around the band where they are
# averaged, the low-frequency drift, the default solver against the direct
# one, and the shipped examples on their meshes and on refined ones. Writes
# the CSV files and the plots into scripts/accuracy/ from scratch; the
# structure files and the runs go to a temporary directory. Not part of CI:
# it takes about an hour with four runs at a time.
#   scripts/accuracy.sh [build-dir] [parallel runs]
# PARTS="sweep solver band drift example" (the default) chooses the parts
# to redo; the CSV files of the others stay as they are.
# Needs a built ombrix (scripts/build.sh), a C++ compiler for the
# current-estimate tool, and gnuplot for the plots (Debian: gnuplot-nox).
set -eu

if [ "${1:-}" = "--run" ]; then
    # One run, in its own directory: --run <dir> <tag> <tool> <ombrix args...>
    shift
    dir=$1 tag=$2 tool=$3
    shift 3
    cd "$dir"
    start=$(date +%s.%N)
    "$tool" "$@" > out.txt 2>&1 || { echo "accuracy: run $tag failed, see $dir/out.txt" >&2; exit 1; }
    end=$(date +%s.%N)
    panels=$(sed -n 's/.*Number of panels := \([0-9]*\),.*/\1/p' out.txt | head -n 1)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
    # One line per frequency: tag, panels, f, R, L, the spread of the two
    # current estimates when the run warned about it (percent), seconds.
    paste R.dat L.dat | while IFS="$(printf '\t')" read -r f r f2 l; do
        spread=$(grep -o "at $f Hz: the low- and high-frequency estimates of its terminal current differ by [0-9.e+-]*" out.txt |
                 sed 's/.*differ by //' | head -n 1)
        echo "$tag,$panels,$f,$r,$l,${spread:-},$seconds"
    done > result.csv
    exit 0
fi

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
JOBS=${2:-4}
PARTS=${PARTS:-sweep solver band drift example}
wants() { case " $PARTS " in *" $1 "*) return 0 ;; esac; return 1; }
OMBRIX=$BUILD/ombrix
OUT=$ROOT/scripts/accuracy
[ -x "$OMBRIX" ] || { echo "accuracy: $OMBRIX not found; build first (scripts/build.sh)" >&2; exit 1; }
command -v gnuplot >/dev/null 2>&1 ||
    { echo "accuracy: gnuplot not found; install it (Debian: apt-get install gnuplot-nox)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-accuracy.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
echo "accuracy: runs in $WORK"

# The tool that forces one terminal-current estimate (low, high or auto).
MODES=$WORK/currentModes
SUPERLU_INC=$(sed -n 's/^SUPERLU_INCLUDE_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
TNT_INC=$(sed -n 's/^TNT_INCLUDE_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
INCLUDES="-I$ROOT"
for d in "$SUPERLU_INC" "$TNT_INC"; do
    [ -z "$d" ] || [ "$d" = /usr/include ] || INCLUDES="$INCLUDES -I$d"
done
# shellcheck disable=SC2086
${CXX:-c++} -std=c++17 -O2 $INCLUDES \
    "$OUT/currentModes.cc" "$BUILD/libombrix_core.a" -lsuperlu -lfftw -llapack -lblas -o "$MODES"

# bar <file> <w> <t> <l> <nw> <nt> <nl>: a copper bar in micrometres, the
# length along y, its contacts the end faces.
bar() {
    cat > "$1" <<EOF
{File
1e-6
1
{bar
1
{p0
0
0
0
}p0
{p1
$2
0
0
}p1
{p2
0
0
$3
}p2
{p3
0
$4
0
}p3
$5
$6
$7
5.8e7
}bar
}File
EOF
}

# divisions <file> <nWidth> <nThickness> <nLength> <out>: the structure
# with these division counts (nwinc, nhinc and nFirstLength for the
# rectangular spiral).
divisions() {
    awk -v w="$2" -v t="$3" -v l="$4" '/# *(nWidth|nwinc)/ { $1 = w } /# *(nThickness|nhinc)/ { $1 = t }
        /# *(nLength|nFirstLength)/ { $1 = l } { print }' "$1" > "$5"
}

JOBLIST=$WORK/jobs
: > "$JOBLIST"
# job <tag> <tool> <structure> <ombrix args...>: queue one run.
job() {
    tag=$1 tool=$2 str=$3
    shift 3
    dir=$WORK/run/${tag%%,*}_$(wc -l < "$JOBLIST")
    mkdir -p "$dir"
    cp "$str" "$dir/s.str"
    echo "$dir" "$tag" "$tool" "$@" -i s.str >> "$JOBLIST"
}

SWEEP="-b 1e6 -e 1e10 -n 5"
S=$WORK/str
mkdir -p "$S"

# 1. The two bars on three meshes, the default solver; 2. the middle ones
# with the direct solver too (the thick bar's middle mesh needs some 5 GB
# for -d 0, so its coarse one stands in).
for m in "coarse 4 2 20" "middle 8 4 40" "fine 16 8 80"; do
    set -- $m
    bar "$S/thin-$1.str" 10 2 1000 "$2" "$3" "$4"
    wants sweep && job "sweep,thin,$1,$2,$3,$4,2,auto" "$OMBRIX" "$S/thin-$1.str" $SWEEP
done
for m in "coarse 6 6 20" "middle 12 12 40" "fine 16 16 80"; do
    set -- $m
    bar "$S/thick-$1.str" 20 20 1000 "$2" "$3" "$4"
    wants sweep && job "sweep,thick,$1,$2,$3,$4,2,auto" "$OMBRIX" "$S/thick-$1.str" $SWEEP
done
if wants solver; then
    job "solver,thin,middle,8,4,40,0,auto" "$OMBRIX" "$S/thin-middle.str" $SWEEP -d 0
    job "solver,thick,coarse,6,6,20,0,auto" "$OMBRIX" "$S/thick-coarse.str" $SWEEP -d 0
fi

# 3. The thin bar around its averaging band (0.27 to 2.4 GHz), each
# estimate of the terminal current alone and their mean, on the three
# meshes and a finer one; the circular spiral on a mesh of (4, 2, 80).
bar "$S/thin-finest.str" 10 2 1000 24 12 10
wants band && for m in "coarse 4 2 20" "middle 8 4 40" "fine 16 8 80" "finest 24 12 10"; do
    set -- $m
    for mode in low high auto; do
        job "band,thin,$1,$2,$3,$4,2,$mode" "$MODES" "$S/thin-$1.str" $mode -b 1e8 -e 1e10 -n 9
    done
done
divisions "$ROOT/examples/spiral.str" 4 2 80 "$S/spiral-4-2-80.str"
wants band && for mode in low high auto; do
    job "band,spiral,4-2-80,4,2,80,2,$mode" "$MODES" "$S/spiral-4-2-80.str" $mode -b 1e6 -e 1e9 -n 2
done

# 4. The low-frequency drift of the thin bar from 1 MHz to 100 MHz.
wants drift && for m in "4 2 10" "6 3 15" "8 4 20" "12 6 30"; do
    set -- $m
    bar "$S/drift-$1.str" 10 2 1000 "$1" "$2" "$3"
    job "drift,thin,$1x$2x$3,$1,$2,$3,2,auto" "$OMBRIX" "$S/drift-$1.str" -b 1e6 -e 1e8 -n 3
    [ "$1" -ge 12 ] || job "drift,thin,$1x$2x$3,$1,$2,$3,0,auto" "$OMBRIX" "$S/drift-$1.str" -b 1e6 -e 1e8 -n 3 -d 0
done

# 5. Every shipped example at the frequencies its comment names and at
# 1 GHz, on its own mesh (first) and on others around it, one run per
# frequency (so that the seconds are those of a one-frequency run). The
# division counts are across the width, across the thickness, along the
# length (for the rectangular spiral: along its first segment).
if wants example; then
    for e in "bar 1e6,1e9 24x8x10 16x8x10 24x12x10 32x16x10" \
             "twobars 1e6,1e9 24x8x10" "grounded 1e6,1e9 24x8x10" \
             "ring 1e6,1e9 16x8x80 24x8x40 8x4x80" \
             "spiral 1e6,1e9 16x8x160 16x8x80 8x4x160 8x4x80 2x2x40" \
             "rectspiral 1e6,1e7,1e9 12x6x24 8x4x24 8x4x16 16x8x24 16x8x32 8x4x8 4x2x8 2x1x4 12x6x8" \
             "thickbar 1e9,5.47723e9,3e10 15x15x6 10x10x4 20x20x8"; do
        set -- $e
        name=$1 freqs=$2
        shift 2
        for m in "$@"; do
            divisions "$ROOT/examples/$name.str" $(echo "$m" | tr 'x' ' ') "$S/$name-$m.str"
            for f in $(echo "$freqs" | tr ',' ' '); do
                job "example,$name,$m,$(echo "$m" | tr 'x' ','),2,auto" "$OMBRIX" "$S/$name-$m.str" -b "$f" -e "$f"
            done
        done
    done
fi

echo "accuracy: $(wc -l < "$JOBLIST") runs, $JOBS at a time"
# The longest runs first.
awk '{ print ($2 ~ /fine|finest|thick,middle|solver/ ? 0 : 1), $0 }' "$JOBLIST" | sort -s -k1,1n | cut -d' ' -f2- |
    xargs -P "$JOBS" -L 1 sh "$0" --run || echo "accuracy: some runs failed; their rows are missing" >&2

HEAD="study,structure,mesh,nw,nt,nl,solver,mode,panels,f_Hz,R_ohm,L_H,spread_percent,run_seconds"
for study in $PARTS; do
    {
        echo "$HEAD"
        cat "$WORK"/run/"$study"_*/result.csv 2>/dev/null | sort -t, -k1,8 -k10,10g
    } > "$OUT/$study.csv"
done

# Closed forms, independent of the program: R_dc = l/(sigma w t), the
# partial self-inductance of a long rectangular bar
#   L = mu0 l/(2 pi) [ln(2 l/(w + t)) + 1/2 + 0.2235 (w + t)/l],
# the skin depth delta = 1/sqrt(pi f mu0 sigma) and the high-frequency
# resistance l/(sigma delta 2 (w + t)) without corner crowding.
awk -F, 'BEGIN { OFS = ","; pi = 3.14159265358979; mu0 = 4e-7 * pi; sigma = 5.8e7
               print "structure,w_um,t_um,l_um,f_Hz,delta_um,Rdc_ohm,Rhf_ohm,L_bar_H" }
     function closed(name, w, t, l, f,   d) {
         w *= 1e-6; t *= 1e-6; l *= 1e-6
         d = 1 / sqrt(pi * f * mu0 * sigma)
         print name, w * 1e6, t * 1e6, l * 1e6, f, d * 1e6, l / (sigma * w * t), l / (sigma * d * 2 * (w + t)),
               mu0 * l / (2 * pi) * (log(2 * l / (w + t)) + 0.5 + 0.2235 * (w + t) / l)
     }
     END { for (e = 6; e <= 10; e += 0.25) closed("thin", 10, 2, 1000, 10 ^ e)
           for (e = 6; e <= 10; e += 0.25) closed("thick", 20, 20, 1000, 10 ^ e) }' \
    /dev/null > "$OUT/closed.csv"

gnuplot -e "dir='$OUT'" "$OUT/plot.gp"
echo "accuracy: data and plots in $OUT"
