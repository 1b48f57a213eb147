reset
set xrange[900:3100]
db2abs(x)=10.**(x/20.)
w(x)=180/pi*arg(x)
ww(x)=w(x)
wwp(x)=(w(x)>=0)?w(x):w(x)+360
wwm(x)=(w(x)<=0)?w(x):w(x)-360
abs2db(x)=20.*log10(abs(x))
i={0,1}
set xlabel "Frequency [Hz]"
set ylabel 'dB Re Im Abs '
set y2label "Phase [Degree]"
set ytics nomirror
set y2tics nomirror
set y2tics -5,1,5
set my2tics 10
set y2range [-5:5]
set mxtics 10
set mytics 10
z(x,y)=x+i*y
set key outside
set nolog y
set output 'mixed.svg'
set terminal svg size 800,600
set termoption noenhanced
plot\
'mixed.out' using ($1):($2) axes x1y1 title 'U(d) [V/V] dB ' w l lt 1 lw 2,\
'mixed.out' using ($1):($3) axes x1y2 title 'U(d) [V/V] Phase ' w l lt 2 lw 2,\
'mixed.out' using ($1):($4) axes x1y1 title 'U(d) [V/V] Re ' w l lt 3 lw 2,\
'mixed.out' using ($1):($5) axes x1y1 title 'U(d) [V/V] Im ' w l lt 4 lw 2,\
'mixed.out' using ($1):($6) axes x1y1 title 'U(d) [V/V] Abs ' w l lt 5 lw 2,\
'mixed.out' using ($1):($7) axes x1y1 title 'Zin [Ohm] dB ' w l lt 6 lw 2,\
'mixed.out' using ($1):($8) axes x1y2 title 'Zin [Ohm] Phase ' w l lt 7 lw 2
set output 'divider.png'
set terminal pngcairo size 800,600
set termoption noenhanced
replot
