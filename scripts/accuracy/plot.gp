# Plots of the accuracy study (run by scripts/accuracy.sh, which passes
# dir, the directory of the CSV files):
#   gnuplot -e "dir='scripts/accuracy'" scripts/accuracy/plot.gp
# Needs gnuplot with the pngcairo terminal (Debian: gnuplot-nox).
if (!exists("dir")) dir = "scripts/accuracy"
sweep = dir."/sweep.csv"
band = dir."/band.csv"
closed = dir."/closed.csv"

set datafile separator ","
set terminal pngcairo size 1200,900 font "sans,10"
set logscale x
set xrange [5e5:2e10]
set format x "10^{%T}"
set grid
set key top left
set style line 1 lc rgb "#1b9e77" lw 2 pt 7
set style line 2 lc rgb "#d95f02" lw 2 pt 5
set style line 3 lc rgb "#7570b3" lw 2 pt 9
set style line 4 lc rgb "#e7298a" lw 2 pt 11
set style line 9 lc rgb "black" lw 1.5 dt 2
set style line 10 lc rgb "gray30" lw 1.5 dt 4

# One mesh of one bar from the sweep: column c where the structure and the
# mesh match.
pick(s, m, c) = (strcol(2) eq s && strcol(3) eq m) ? column(c) : NaN

set output dir."/accuracy.png"
set multiplot layout 2,2 title "Copper bars 1000 µm long, default solver (-d 2), MQS"
set xlabel "frequency (Hz)"

set title "10 × 2 µm: resistance"
set ylabel "R (Ω)"
set yrange [0.5:2]
plot sweep using (pick("thin","coarse",10)):11 with linespoints ls 1 title "coarse 4×2×20", \
     sweep using (pick("thin","middle",10)):11 with linespoints ls 2 title "middle 8×4×40", \
     sweep using (pick("thin","fine",10)):11 with linespoints ls 3 title "fine 16×8×80", \
     closed using (strcol(1) eq "thin" ? $5 : NaN):7 with lines ls 9 title "l/(σwt)", \
     closed using (strcol(1) eq "thin" ? $5 : NaN):8 with lines ls 10 title "l/(σδ·perimeter)"

set title "10 × 2 µm: inductance"
set ylabel "L (nH)"
set yrange [1.08:1.16]
plot sweep using (pick("thin","coarse",10)):($12*1e9) with linespoints ls 1 title "coarse 4×2×20", \
     sweep using (pick("thin","middle",10)):($12*1e9) with linespoints ls 2 title "middle 8×4×40", \
     sweep using (pick("thin","fine",10)):($12*1e9) with linespoints ls 3 title "fine 16×8×80", \
     closed using (strcol(1) eq "thin" ? $5 : NaN):($9*1e9) with lines ls 9 title "bar formula (DC)"

set title "20 × 20 µm: resistance"
set ylabel "R (Ω)"
set logscale y
set yrange [0.03:0.6]
plot sweep using (pick("thick","coarse",10)):11 with linespoints ls 1 title "coarse 6×6×20", \
     sweep using (pick("thick","middle",10)):11 with linespoints ls 2 title "middle 12×12×40", \
     sweep using (pick("thick","fine",10)):11 with linespoints ls 3 title "fine 16×16×80", \
     closed using (strcol(1) eq "thick" ? $5 : NaN):7 with lines ls 9 title "l/(σwt)", \
     closed using (strcol(1) eq "thick" ? $5 : NaN):8 with lines ls 10 title "l/(σδ·perimeter)"
unset logscale y

set title "20 × 20 µm: inductance"
set ylabel "L (nH)"
set yrange [0.80:0.90]
set key bottom left
plot sweep using (pick("thick","coarse",10)):($12*1e9) with linespoints ls 1 title "coarse 6×6×20", \
     sweep using (pick("thick","middle",10)):($12*1e9) with linespoints ls 2 title "middle 12×12×40", \
     sweep using (pick("thick","fine",10)):($12*1e9) with linespoints ls 3 title "fine 16×16×80", \
     closed using (strcol(1) eq "thick" ? $5 : NaN):($9*1e9) with lines ls 9 title "bar formula (DC)"
unset multiplot

# The thin bar around the band (0.27 to 2.4 GHz) where the two estimates
# of the terminal current are averaged.
set xrange [8e7:1.3e10]
bpick(m, mode) = (strcol(2) eq "thin" && strcol(3) eq m && strcol(8) eq mode) ? $10 : NaN
set output dir."/band.png"
set terminal pngcairo size 1200,500 font "sans,10"
set multiplot layout 1,2 title "10 × 2 × 1000 µm copper bar: the two terminal-current estimates and their mean (AUTO)"
set key top left
set yrange [0.6:1.8]
set ylabel "R (Ω)"
set object 1 rect from 2.7e8, graph 0 to 2.4e9, graph 1 fc rgb "#eeeeee" fs solid 1.0 noborder behind
set title "low- (dashed) and high-frequency (dotted) estimate"
plot band using (bpick("coarse","low")):11 with linespoints ls 1 dt 2 notitle, \
     band using (bpick("coarse","high")):11 with linespoints ls 1 dt 3 notitle, \
     band using (bpick("middle","low")):11 with linespoints ls 2 dt 2 notitle, \
     band using (bpick("middle","high")):11 with linespoints ls 2 dt 3 notitle, \
     band using (bpick("fine","low")):11 with linespoints ls 3 dt 2 notitle, \
     band using (bpick("fine","high")):11 with linespoints ls 3 dt 3 notitle, \
     band using (bpick("finest","low")):11 with linespoints ls 4 dt 2 notitle, \
     band using (bpick("finest","high")):11 with linespoints ls 4 dt 3 notitle, \
     NaN with lines ls 1 title "4×2×20", NaN with lines ls 2 title "8×4×40", \
     NaN with lines ls 3 title "16×8×80", NaN with lines ls 4 title "24×12×10", \
     closed using (strcol(1) eq "thin" ? $5 : NaN):7 with lines ls 9 title "l/(σwt)"
set title "the result (AUTO: the mean inside the shaded band)"
plot band using (bpick("coarse","auto")):11 with linespoints ls 1 title "4×2×20", \
     band using (bpick("middle","auto")):11 with linespoints ls 2 title "8×4×40", \
     band using (bpick("fine","auto")):11 with linespoints ls 3 title "16×8×80", \
     band using (bpick("finest","auto")):11 with linespoints ls 4 title "24×12×10", \
     closed using (strcol(1) eq "thin" ? $5 : NaN):7 with lines ls 9 title "l/(σwt)"
unset multiplot
