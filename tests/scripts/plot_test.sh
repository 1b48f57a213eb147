#!/bin/sh
# The end of a run: the gnuplot file is written and gnuplot draws the
# picture with the shipped settings; names full of shell and gnuplot syntax
# are drawn without running anything; a missing gnuplot program costs only
# its own message; a plot file that would overwrite the input is refused
# before anything is computed; the plots of a digital filter's
# maximum-input estimation are drawn the same way.
#
# usage: plot_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A picture file: non-empty, with the PNG signature.
is_png() { [ -s "$1" ] && [ "$(head -c 4 "$1" | tail -c 3)" = PNG ]; }

# Every line on the error stream is one of the program's own warnings.
only_warnings() { ! grep -v '^\*\* ' "$1" > /dev/null; }

cp "$src/data/kes.ini" "$src/data/opamp.lib" .
export ZEMLO_DIR="$src/data"

# 1. The example of the README with the shipped settings draws a PNG.
mkdir demo
cp "$src/examples/rc_lowpass.kes" demo/
(cd demo && cp ../kes.ini ../opamp.lib . && "$kes" rc_lowpass > out 2> err)
status=$?
[ "$status" = 0 ] || fail "README example: exit status $status"
is_png demo/rc_lowpass.png || fail "README example: no picture in demo/rc_lowpass.png"
only_warnings demo/err || { fail "README example: complaints on the error stream"; cat demo/err; }
grep -q "^#1 GNUPLOT terminals:" demo/rc_lowpass.out || fail "README example: report missing"
grep -q "calling gnuplot with gnuplot 'rc_lowpass.gnu'" demo/out || fail "README example: no gnuplot call"

# 2. A name with blanks, quotes and a command substitution: the shell and
# gnuplot see it as a name only.
name="a b'\$(touch INJECTED)\"\\x"
cp "$src/examples/rc_lowpass.kes" "$name.kes"
"$kes" "$name" > out2 2> err2
status=$?
[ "$status" = 0 ] || fail "odd name: exit status $status"
[ -e INJECTED ] && fail "odd name: a command in the file name was run"
is_png "$name.png" || fail "odd name: no picture"
only_warnings err2 || { fail "odd name: complaints on the error stream"; cat err2; }

# 3. The plot command names a program that does not exist: the run still
# succeeds with its table and its gnuplot file.
mkdir nognuplot
cp "$src/examples/rc_lowpass.kes" nognuplot/rc.kes
sed 's/^gnucommand .*/gnucommand no-such-plot-program-kes %s/' kes.ini > nognuplot/kes.ini
(cd nognuplot && cp ../opamp.lib . && "$kes" rc > out 2> err)
status=$?
[ "$status" = 0 ] || fail "missing gnuplot: exit status $status"
grep -q "^#1 GNUPLOT terminals:" nognuplot/rc.out || fail "missing gnuplot: table incomplete"
grep -q "^plot" nognuplot/rc.gnu || fail "missing gnuplot: no gnuplot file"
[ -e nognuplot/rc.png ] && fail "missing gnuplot: a picture without gnuplot?"

# 4. Started by the preprocessing script: the gnuplot file is written, but
# gnuplot is not started.
mkdir perl1
cp "$src/examples/rc_lowpass.kes" perl1/rc.kes
(cd perl1 && cp ../kes.ini ../opamp.lib . && "$kes" --perl1 rc > out 2> err)
status=$?
[ "$status" = 0 ] || fail "--perl1: exit status $status"
grep -q "^plot" perl1/rc.gnu || fail "--perl1: no gnuplot file"
[ -e perl1/rc.png ] && fail "--perl1: gnuplot was started"
grep -q "gnuplot" perl1/out && fail "--perl1: gnuplot messages on the standard output"

# 5. A plot file that is the input file: refused, the input kept.
mkdir clash
{ cat "$src/examples/rc_lowpass.kes"; echo "gnuterm png rc.kes"; } > clash/rc.kes
cp clash/rc.kes clash/rc.kes.orig
(cd clash && cp ../kes.ini ../opamp.lib . && "$kes" rc > out 2> err)
status=$?
[ "$status" = 1 ] || fail "plot onto the input: exit status $status"
grep -q "output file 'rc.kes' would overwrite the input file 'rc.kes'" clash/err || fail "plot onto the input: message"
cmp -s clash/rc.kes clash/rc.kes.orig || fail "plot onto the input: input file changed"

# 6. A digital filter with the maximum-input estimation under the odd name:
# its two further plots are drawn, nothing in the name is run, and the
# second-stage files (plot file with "-1", "-2" before the suffix) never
# land on the input.
mkdir filter
cp "$src/examples/iir_fixed_point.kes" "filter/$name.kes"
(cd filter && cp ../kes.ini ../opamp.lib . && "$kes" "$name" > out 2> err)
status=$?
[ "$status" = 0 ] || fail "filter: exit status $status"
[ -e filter/INJECTED ] && fail "filter: a command in the file name was run"
is_png "filter/$name-1.png" || fail "filter: no gain plot"
is_png "filter/$name-2.png" || fail "filter: no amplitude plot"
is_png "filter/$name.png" || fail "filter: no main plot"
# The C function name made of the odd name is noted on the error stream.
grep -q "changed to 'abtouchINJECTEDx' for C function name$" filter/err ||
    fail "filter: no note of the C function name"
grep -v "for C function name$" filter/err > filter/err2
only_warnings filter/err2 || { fail "filter: complaints on the error stream"; cat filter/err; }
grep -q "calling gnuplot for IIRTEST" filter/out || fail "filter: no gain plot call"
grep -q "calling gnuplot for IIRMAX" filter/out || fail "filter: no amplitude plot call"

# The gain plot goes to the png file name with "-1" before its suffix:
# with the input named flt-1.kes and the png file flt.kes, it would be the
# input.
mkdir filterclash
{ cat "$src/examples/iir_fixed_point.kes"; echo "gnuterm png flt.kes"; } > filterclash/flt-1.kes
cp filterclash/flt-1.kes filterclash/orig
(cd filterclash && cp ../kes.ini ../opamp.lib . && "$kes" flt-1.kes flt.out > out 2> err)
status=$?
[ "$status" = 1 ] || fail "filter plot onto the input: exit status $status"
grep -q "output file 'flt-1.kes' would overwrite the input file 'flt-1.kes'" filterclash/err ||
    { fail "filter plot onto the input: message"; cat filterclash/err; }
cmp -s filterclash/flt-1.kes filterclash/orig || fail "filter plot onto the input: input changed"

# 7. Names of nodes, components, op-amps, the data file, the plot file and
# the input file that hold backquotes, quotes, "$( )", "@", "_" and a
# newline: gnuplot draws every plot (main, margin, filter) and runs none of
# the commands.  Each backquoted command would create a file named P*.
mkdir inject
cd inject || exit 1
cp ../kes.ini ../opamp.lib .
cat > loop.kes <<'KES'
r r`>Pc`' 1k i`>Pi`'q p
op o`>Po`'"@_x OP27 p u`>Pn`"x o
r ro 50 o u`>Pn`"x
c cl 2.2n u`>Pn`"x gnd
r rp 100k p gnd
uinput i`>Pi`'q 50
freq log 1k 100M 50
uoutput u`>Pn`"x
ioutput r`>Pc`'
opdiff o`>Po`'"@_x
margin all plot
gnuterm png p`>Pt`'.png
gnuterm svg
KES
cat > noise.kes <<'KES'
r r`>Pr`'_1 1k i`>Pi`'q u`>Pn`"x
r r2 10k u`>Pn`"x gnd
uinput i`>Pi`'q
freq log 10 100k 20
noise u`>Pn`"x r`>Pr`'_1 r2 sum
KES
cp "$src/examples/rlc_resonator.dat" "d\`>Pd\`'.dat"
sed "s/^fit rlc_resonator.dat/fit d\`>Pd\`'.dat/" "$src/examples/rlc_resonator.kes" > fit.kes
grep -q '^fit d`>Pd' fit.kes || fail "inject: fit input not made"
odd="x\`>Pf\`'\$(>Pg)@_
y"
cp "$src/examples/iir_fixed_point.kes" "$odd.kes"
for run in loop noise fit "$odd"; do
    "$kes" "$run" > out 2> err
    status=$?
    [ "$status" = 0 ] || { fail "inject $run: exit status $status"; cat err; }
    grep -v "for C function name$" err | grep -v "^y' changed to" | grep -v '^y\.c'"'"'$' > err.kept
    grep -i "gnuplot\|warning\|error" err.kept && fail "inject $run: complaints on the error stream"
done
for picture in "p\`>Pt\`'.png" loop.svg loop-margin.png loop-margin.svg noise.png fit.png "$odd.png" \
    "$odd-1.png" "$odd-2.png"; do
    is_png "$picture" || case "$picture" in *.svg) [ -s "$picture" ] ;; *) false ;; esac ||
        fail "inject: no picture $picture"
done
ran=$(ls | grep '^P')
[ -z "$ran" ] || fail "inject: gnuplot ran commands hidden in names: $ran"
cd ..

# 8. Every example's plots, drawn by gnuplot into PNG and into SVG files:
# gnuplot complains about nothing (a warning such as an empty range fails
# the test), and every plot file the run names holds a picture.  The plot
# command logs gnuplot's error stream.
for kind in png svg; do
    mkdir "examples-$kind"
    cd "examples-$kind" || exit 1
    cp "$src"/examples/* ../opamp.lib .
    cat > draw.sh <<'DRAW'
#!/bin/sh
echo "$1" >> drawn.log
gnuplot "$1" 2>> gnuplot.log < /dev/null
DRAW
    chmod +x draw.sh
    if [ "$kind" = svg ]; then
        # The first terminal, the one a run without "gnuterm" uses, draws SVG.
        sed -e 's|^gnucommand .*|gnucommand ./draw.sh %s|' \
            -e 's|^set terminal pngcairo .*|set terminal svg size 1000,700 font "sans,10"|' \
            -e '0,/^suffix png$/s//suffix svg/' ../kes.ini > kes.ini
    else
        sed 's|^gnucommand .*|gnucommand ./draw.sh %s|' ../kes.ini > kes.ini
    fi
    for input in *.kes; do
        run=${input%.kes}
        "$kes" --noprogress "$run" > "$run.stdout" 2> "$run.stderr"
        status=$?
        [ "$status" = 0 ] || { fail "example $run ($kind): exit status $status"; tail -3 "$run.stderr"; }
    done
    [ -s drawn.log ] || fail "examples ($kind): gnuplot drew nothing"
    if [ -s gnuplot.log ]; then
        fail "examples ($kind): gnuplot complained"
        cat gnuplot.log
    fi
    # Every picture file named in a drawn file exists and is not empty.
    while read -r drawn; do
        grep "^set output '" "$drawn" | sed "s/^set output '\(.*\)'$/\1/" | grep -v '^/dev/null$' |
            while read -r picture; do
                [ -s "$picture" ] || echo "FAIL: examples ($kind): no picture $picture from $drawn"
            done
    done < drawn.log > missing.log
    [ -s missing.log ] && { failed=1; cat missing.log; }
    # The plots of their own: the fit's residuals, the margins, the
    # sensitivities, the pole-zero maps, the vector fitting.
    for picture in rlc_resonator margin opamp_margin-margin sallen_key_sens-sens \
        pole_zero_lowpass-pz iir_fixed_point-pz iir_fixed_point-1 iir_fixed_point-2 \
        vfit_filter-vfit vfit_filter-vfit-pz; do
        [ "$picture" = margin ] && continue
        [ -s "$picture.$kind" ] || fail "examples ($kind): no $picture.$kind"
    done
    grep -q "Residual \[dB\]" rlc_resonator.gnu || fail "examples ($kind): no residual panel"
    n=$(ls *."$kind" 2> /dev/null | wc -l)
    [ "$n" -ge 20 ] || fail "examples ($kind): only $n pictures"
    cd ..
done

exit $failed
