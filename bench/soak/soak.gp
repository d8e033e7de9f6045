# The soak's samples as four panels over the week's channel lines:
#   gnuplot -e "csv='samples.csv'; png='soak.png'" bench/soak/soak.gp
# Columns: 2 channel lines, 4 RSS KiB, 5 anonymous KiB, 6 descriptors,
# 7 threads, 8 CPU seconds, 9 registry records, 10 records with a window,
# 19 1 for the sample taken after the rest that follows the week, 20 CPU
# seconds of the driver's fixed work so far, 21 its runs so far.
set terminal pngcairo size 1400,1000 font "DejaVu Sans,10"
set output png
set datafile separator ","
set grid
set key bottom right
set xlabel "channel lines (thousands)"
set multiplot layout 2,2 title "Quorvi soak: a compressed week"

week(v) = (column(19) == 0 ? v : NaN)
rest(v) = (column(19) == 1 ? v : NaN)

set title "memory"
set ylabel "RSS (MiB)"
set y2label "anonymous, RssAnon (MiB)"
set ytics nomirror
set y2tics
plot csv every ::1 using ($2/1000):(week($4/1024)) axes x1y1 with linespoints title "RSS", \
     ""  every ::1 using ($2/1000):(week($5/1024)) axes x1y2 with linespoints title "anonymous (right axis)", \
     ""  every ::1 using ($2/1000):(rest($4/1024)) axes x1y1 with points pt 7 ps 1.5 title "RSS after the rest", \
     ""  every ::1 using ($2/1000):(rest($5/1024)) axes x1y2 with points pt 5 ps 1.5 title "anonymous after the rest"
unset y2label
unset y2tics
set ytics mirror

set title "descriptors and threads"
set ylabel "count"
set yrange [0:*]
plot csv every ::1 using ($2/1000):(week($6)) with linespoints title "open descriptors", \
     ""  every ::1 using ($2/1000):(week($7)) with linespoints title "threads", \
     ""  every ::1 using ($2/1000):(rest($6)) with points pt 7 ps 1.5 title "descriptors after the rest", \
     ""  every ::1 using ($2/1000):(rest($7)) with points pt 5 ps 1.5 title "threads after the rest"
unset yrange

set title "CPU per channel line, between samples"
set ylabel "microseconds per line"
set y2label "the driver's fixed work (ms a run)"
set ytics nomirror
set y2tics
set yrange [0:*]
set y2range [0:*]
previous_lines = NaN
previous_cpu = NaN
per_line(lines, cpu) = (dl = lines - previous_lines, dc = cpu - previous_cpu, \
                        previous_lines = lines, previous_cpu = cpu, dl > 0 ? 1e6 * dc / dl : NaN)
previous_runs = NaN
previous_yard = NaN
per_run(runs, yard) = (dr = runs - previous_runs, dy = yard - previous_yard, \
                       previous_runs = runs, previous_yard = yard, dr > 0 ? 1e3 * dy / dr : NaN)
plot csv every ::1 using ($2/1000):(week(per_line($2, $8))) axes x1y1 with linespoints title "program CPU / line", \
     ""  every ::1 using ($2/1000):(week(per_run($21, $20))) axes x1y2 with linespoints title "fixed work (right axis)"
unset yrange
unset y2range
unset y2label
unset y2tics
set ytics mirror

set title "conversation registry"
set ylabel "records"
set yrange [0:*]
set key top left
plot csv every ::1 using ($2/1000):(week($9)) with linespoints title "records", \
     ""  every ::1 using ($2/1000):(week($10)) with linespoints title "records with a window"
unset multiplot
