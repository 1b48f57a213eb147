reset
set encoding utf8
set xrange[-1000:21000]
db2abs(x)=10.**(x/20.)
w(x)=180/pi*arg(x)
ww(x)=w(x)
wwp(x)=(w(x)>=0)?w(x):w(x)+360
wwm(x)=(w(x)<=0)?w(x):w(x)-360
abs2db(x)=20.*log10(abs(x))
uw(n,x) = (n == 0 ? (uw_off = 0) : (uw_off = uw_off - 360*floor((x - uw_last)/360 + 0.5)), uw_last = x, x + uw_off)
i={0,1}
set terminal postscript eps color
set termoption noenhanced
set output 'flt.ps'
set multiplot title 'Digital filter, fsamp 48 kHz: stable, largest pole radius 0.642495'
set lmargin at screen 0.08
set rmargin at screen 0.76
set tmargin at screen 0.93
set bmargin at screen 0.5057
unset arrow
unset label
unset logscale y
set autoscale y
set ytics autofreq
set mytics default
set ylabel 'dB Abs '
set grid xtics ytics mxtics
set key outside right top
set format x ''
unset xlabel
plot\
'flt.out' using ($1):($2) title 'TF dB ' w l lt 1 lw 2,\
'flt.out' using ($1):($4) title 'TF Abs ' w l lt 3 lw 2
set tmargin at screen 0.4757
set bmargin at screen 0.09
unset arrow
unset label
unset logscale y
set autoscale y
set ytics autofreq
set mytics default
set ylabel 'Phase [deg]'
set grid xtics ytics mxtics
set key outside right top
set format x '%.0s%c'
set xlabel 'Frequency [Hz]'
set ytics 15
set mytics 3
set yrange [-180:0]
plot\
'flt.out' using ($1):(uw($0,$3)) title 'TF Phase ' w l lt 2 lw 2
unset multiplot
