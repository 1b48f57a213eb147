reset
set xrange[-1000:21000]
db2abs(x)=10.**(x/20.)
w(x)=180/pi*arg(x)
ww(x)=w(x)
wwp(x)=(w(x)>=0)?w(x):w(x)+360
wwm(x)=(w(x)<=0)?w(x):w(x)-360
abs2db(x)=20.*log10(abs(x))
i={0,1}
set xlabel "Frequency [Hz]"
set ylabel 'dB Abs '
set y2label "Phase [Degree]"
set ytics nomirror
set y2tics nomirror
set y2tics -180,15,0
set my2tics 3
set y2range [-180:0]
set mxtics 10
set mytics 10
z(x,y)=x+i*y
set key outside
set nolog y
set output 'flt.ps'
set terminal postscript eps color
set termoption noenhanced
plot\
'flt.out' using ($1):($2) axes x1y1 title 'TF dB ' w l lt 1 lw 2,\
'flt.out' using ($1):($3) axes x1y2 title 'TF Phase ' w l lt 2 lw 2,\
'flt.out' using ($1):($4) axes x1y1 title 'TF Abs ' w l lt 3 lw 2
