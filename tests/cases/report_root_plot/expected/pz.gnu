reset
set logscale x
set xrange[79.4328:12589.3]
db2abs(x)=10.**(x/20.)
w(x)=180/pi*arg(x)
ww(x)=w(x)
wwp(x)=(w(x)>=0)?w(x):w(x)+360
wwm(x)=(w(x)<=0)?w(x):w(x)-360
abs2db(x)=20.*log10(abs(x))
i={0,1}
set xlabel "Frequency [Hz]"
set ylabel 'dB Re Im '
set y2label "Phase [Degree]"
set ytics nomirror
set y2tics nomirror
set y2tics 0,45,360
set my2tics 3
set y2range [0:360]
set mxtics 10
set mytics 10
z(x,y)=x+i*y
set key outside
set nolog y
set output 'pz.svg'
set terminal svg size 800,600
set termoption noenhanced
plot\
'pz.out' using ($1):($2) axes x1y1 title 'TF dB ' w l lt 1 lw 2,\
'pz.out' using ($1):($3) axes x1y2 title 'TF Phase ' w l lt 2 lw 2,\
'pz.out' using ($1):($4) axes x1y1 title 'TF Re ' w l lt 3 lw 2,\
'pz.out' using ($1):($5) axes x1y1 title 'TF Im ' w l lt 4 lw 2,\
'pz.out' using ($1):($6) axes x1y1 title 'TF group delay [s] ' w l lt 5 lw 2
