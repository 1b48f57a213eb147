#!/bin/sh
# Batch runs: --nognuplot sweeps, writes the result table and the gnuplot
# files (the margin plot's too) and never starts gnuplot; -n skips the
# sweep, so its table holds no rows.  gnuplot is replaced by a stand-in
# that leaves a mark when it is started.
#
# usage: nognuplot_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mkdir bin
printf '#!/bin/sh\necho "$@" >> "%s/gnuplot_started"\n' "$work" > bin/gnuplot
chmod +x bin/gnuplot
cp "$src/data/kes.ini" "$src/data/opamp.lib" "$src/examples/rc_lowpass.kes" \
   "$src/examples/opamp_margin.kes" .
rows() { grep -c '^ *[0-9]' "$1"; }

# The stand-in works: a plain run starts it.
PATH="$work/bin:$PATH" "$kes" rc_lowpass > out0 2> err0 || fail "plain run: $(tail -n 2 err0)"
[ -f gnuplot_started ] || fail "the stand-in gnuplot was not started by a plain run"
rm -f gnuplot_started rc_lowpass.out rc_lowpass.gnu

# --nognuplot: every row and the plot files, but no gnuplot.
for ex in rc_lowpass opamp_margin; do
    PATH="$work/bin:$PATH" "$kes" --nognuplot "$ex" > out1 2> err1 ||
        fail "--nognuplot $ex: $(tail -n 2 err1)"
    [ "$(rows "$ex.out")" = 41 ] || [ "$ex" != rc_lowpass ] || fail "--nognuplot: $(rows "$ex.out") rows, expected 41"
    [ "$(rows "$ex.out")" -gt 0 ] || fail "--nognuplot $ex: no rows"
    [ -s "$ex.gnu" ] || fail "--nognuplot $ex: no gnuplot file"
done
[ -s opamp_margin.mgn ] || fail "--nognuplot: no margin plot file"
[ -f gnuplot_started ] && fail "--nognuplot started gnuplot: $(cat gnuplot_started)"
grep -q "gnuplot not started" out1 || fail "--nognuplot does not say that gnuplot was not started"

# -n: the report only, no rows, no gnuplot file, no gnuplot.
rm -f rc_lowpass.out rc_lowpass.gnu gnuplot_started
PATH="$work/bin:$PATH" "$kes" -n rc_lowpass > out2 2> err2 || fail "-n: $(tail -n 2 err2)"
[ "$(rows rc_lowpass.out)" = 0 ] || fail "-n wrote $(rows rc_lowpass.out) rows"
[ -f rc_lowpass.gnu ] && fail "-n wrote a gnuplot file"
[ -f gnuplot_started ] && fail "-n started gnuplot"
"$kes" --help | grep -- "--noplot" | grep -q "sweep" || fail "the help text of -n does not mention the sweep"

exit $failed
