reset
set encoding utf8
set logscale x
set xrange[6.30957:158489]
db2abs(x)=10.**(x/20.)
set terminal svg size 800,600
set termoption noenhanced
set output 'amp.svg'
unset arrow
unset label
unset logscale y
set autoscale y
set ytics autofreq
set mytics default
set ylabel 'Noise at node out [V/sqrt(Hz)]'
set grid xtics ytics mxtics
set key outside right top
set format x '%.0s%c'
set xlabel 'Frequency [Hz]'
set logscale y
set mytics 10
set zero 1e-40
set format y '%.0s%c'
plot\
'amp.out' using ($1):($2) title 'RNoise(r1), rms 10 Hz–100 kHz: 12.8 µV' w l lt 1 lw 2,\
'amp.out' using ($1):($3) title 'RNoise(r2), rms 10 Hz–100 kHz: 4.04 µV' w l lt 2 lw 2,\
'amp.out' using ($1):($4) title 'OP UNoise(op1), rms 10 Hz–100 kHz: 13.9 µV' w l lt 3 lw 2,\
'amp.out' using ($1):($5) title 'OP INoise-(op1), rms 10 Hz–100 kHz: 3.15 µV' w l lt 4 lw 2,\
'amp.out' using ($1):($6) title 'Sum Noise, rms 10 Hz–100 kHz: 19.5 µV' w l lt 5 lw 2
