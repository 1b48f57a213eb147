#!/bin/sh
# The end of a run: the gnuplot file is written and gnuplot draws the
# picture with the shipped settings; names full of shell and gnuplot syntax
# are drawn without running anything; a missing gnuplot program costs only
# its own message; a plot file that would overwrite the input is refused
# before anything is computed.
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
grep -q "plot file 'rc.kes' would overwrite 'rc.kes'" clash/err || fail "plot onto the input: message"
cmp -s clash/rc.kes clash/rc.kes.orig || fail "plot onto the input: input file changed"

exit $failed
