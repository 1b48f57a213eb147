reset
set logscale x
set xrange[6.30957:158489]
db2abs(x)=10.**(x/20.)
abs2db(x)=20*log10(abs(x))
set xlabel "Frequency [Hz]"
set ylabel 'Noise at node out [V/sqrt(Hz)]'
set logscale y
set mytics 10
set mxtics 10
set zero 1e-40
set key outside
set output 'amp.svg'
set terminal svg size 800,600
set termoption noenhanced
plot\
'amp.out' using ($1):($2) axes x1y1 title 'RNoise(r1)' w l lt 1 lw 2,\
'amp.out' using ($1):($3) axes x1y1 title 'RNoise(r2)' w l lt 2 lw 2,\
'amp.out' using ($1):($4) axes x1y1 title 'OP UNoise(op1)' w l lt 3 lw 2,\
'amp.out' using ($1):($5) axes x1y1 title 'OP INoise-(op1)' w l lt 4 lw 2,\
'amp.out' using ($1):($6) axes x1y1 title 'Sum Noise' w l lt 5 lw 2
