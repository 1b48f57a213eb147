reset
set encoding utf8
set logscale x
set xrange[79.4328:12589.3]
db2abs(x)=10.**(x/20.)
w(x)=180/pi*arg(x)
ww(x)=w(x)
wwp(x)=(w(x)>=0)?w(x):w(x)+360
wwm(x)=(w(x)<=0)?w(x):w(x)-360
abs2db(x)=20.*log10(abs(x))
uw(n,x) = (n == 0 ? (uw_off = 0) : (uw_off = uw_off - 360*floor((x - uw_last)/360 + 0.5)), uw_last = x, x + uw_off)
i={0,1}
set terminal svg size 800,600
set termoption noenhanced
set output 'pz.svg'
set multiplot
set lmargin at screen 0.08
set rmargin at screen 0.76
set tmargin at screen 0.97
set bmargin at screen 0.5248
unset arrow
unset label
unset logscale y
set autoscale y
set ytics autofreq
set mytics default
set ylabel 'dB Re Im delay [s] '
set grid xtics ytics mxtics
set key outside right top
set format x ''
unset xlabel
plot\
'pz.out' using ($1):($2) title 'TF dB ' w l lt 1 lw 2,\
'pz.out' using ($1):($4) title 'TF Re ' w l lt 3 lw 2,\
'pz.out' using ($1):($5) title 'TF Im ' w l lt 4 lw 2,\
'pz.out' using ($1):($6) title 'TF group delay [s] ' w l lt 5 lw 2
set tmargin at screen 0.4948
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
set ytics 90
set mytics 2
set yrange [-180:360]
plot\
'pz.out' using ($1):(uw($0,$3)) title 'TF Phase ' w l lt 2 lw 2
unset multiplot
