reset
set encoding utf8
set xrange[900:3100]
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
set output 'mixed.svg'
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
set ylabel 'dB Re Im Abs '
set grid xtics ytics mxtics
set key outside right top
set format x ''
unset xlabel
plot\
'mixed.out' using ($1):($2) title 'U(d) [V/V] dB ' w l lt 1 lw 2,\
'mixed.out' using ($1):($4) title 'U(d) [V/V] Re ' w l lt 3 lw 2,\
'mixed.out' using ($1):($5) title 'U(d) [V/V] Im ' w l lt 4 lw 2,\
'mixed.out' using ($1):($6) title 'U(d) [V/V] Abs ' w l lt 5 lw 2,\
'mixed.out' using ($1):($7) title 'Zin [Ohm] dB ' w l lt 6 lw 2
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
set format x '%.1s%c'
set xlabel 'Frequency [Hz]'
set ytics 1
set mytics 10
set yrange [-5:5]
plot\
'mixed.out' using ($1):(uw($0,$3)) title 'U(d) [V/V] Phase ' w l lt 2 lw 2,\
'mixed.out' using ($1):(uw($0,$8)) title 'Zin [Ohm] Phase ' w l lt 7 lw 2
unset multiplot
set terminal pngcairo size 800,600
set termoption noenhanced
set output 'divider.png'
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
set ylabel 'dB Re Im Abs '
set grid xtics ytics mxtics
set key outside right top
set format x ''
unset xlabel
plot\
'mixed.out' using ($1):($2) title 'U(d) [V/V] dB ' w l lt 1 lw 2,\
'mixed.out' using ($1):($4) title 'U(d) [V/V] Re ' w l lt 3 lw 2,\
'mixed.out' using ($1):($5) title 'U(d) [V/V] Im ' w l lt 4 lw 2,\
'mixed.out' using ($1):($6) title 'U(d) [V/V] Abs ' w l lt 5 lw 2,\
'mixed.out' using ($1):($7) title 'Zin [Ohm] dB ' w l lt 6 lw 2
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
set format x '%.1s%c'
set xlabel 'Frequency [Hz]'
set ytics 1
set mytics 10
set yrange [-5:5]
plot\
'mixed.out' using ($1):(uw($0,$3)) title 'U(d) [V/V] Phase ' w l lt 2 lw 2,\
'mixed.out' using ($1):(uw($0,$8)) title 'Zin [Ohm] Phase ' w l lt 7 lw 2
unset multiplot
