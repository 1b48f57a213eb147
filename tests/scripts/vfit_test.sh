#!/bin/sh
# Vector fitting from end to end: measured data of known rational functions
# (computed here with NumPy) give a root-mode input file whose own run
# reproduces the data, a right-half-plane zero included; one summary line
# per pole count and no dump files; without the root refiner the run
# explains itself and still writes everything; the data file is never
# changed.
#
# usage: vfit_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
py=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cp "$src/data/kes.ini" "$src/data/opamp.lib" .
export ZEMLO_DIR="$src/data"

# The known functions, each in root mode's normalised factors, and their
# data: 300 points from 100 Hz to 100 kHz.
cat > known.py <<'EOF'
import numpy as np

def quad(s, f, q, sign=1):
    w = 2 * np.pi * f
    return 1 + sign * s / (w * q) + (s / w) ** 2

def lin(s, f, sign=1):
    return 1 + sign * s / (2 * np.pi * f)

FUNCTIONS = {
    # two pole pairs and a real zero
    'known': lambda s: 2 * lin(s, 3000) / (quad(s, 1000, 2) * quad(s, 10000, 5)),
    # three pole pairs, a zero pair and a right-half-plane real zero
    'rhp': lambda s: 0.5 * quad(s, 5000, 3) * lin(s, 20000, -1)
                     / (quad(s, 800, 1.5) * quad(s, 4000, 8) * quad(s, 30000, 0.8)),
}

def value(name, f):
    return FUNCTIONS[name](2j * np.pi * np.asarray(f))
EOF

$py - <<'EOF'
import numpy as np
from known import value
f = np.logspace(2, 5, 300)
with open('known.dat', 'w') as out:          # dB and degrees
    h = value('known', f)
    out.write('# f dB degrees\n')
    for fi, hi in zip(f, h):
        out.write('%.12g %.15g %.15g\n' % (fi, 20 * np.log10(abs(hi)), np.degrees(np.angle(hi))))
with open('rhp.dat', 'w') as out:            # real and imaginary part
    for fi, hi in zip(f, value('rhp', f)):
        out.write('%.12g %.17g %.17g\n' % (fi, hi.real, hi.imag))
EOF

# Largest error of a result table's dB and degrees columns against the
# known function: "dB-error radians-error".
table_error() {
    $py - "$1" "$2" <<'EOF'
import sys
import numpy as np
from known import value
rows = [l.split() for l in open(sys.argv[1]) if l.strip() and not l.startswith('#')]
f = np.array([float(r[0]) for r in rows])
db = np.array([float(r[1]) for r in rows])
deg = np.array([float(r[2]) for r in rows])
h = value(sys.argv[2], f)
ddb = np.max(np.abs(db - 20 * np.log10(np.abs(h))))
dph = np.max(np.abs(np.angle(np.exp(1j * (np.radians(deg) - np.angle(h))))))
print('%g %g' % (ddb, dph))
EOF
}

# 1. The fit of the known function, data as dB and degrees, 2 and 4 poles.
echo "vfit known.dat dbdeg rel 2 4" > known.kes
sum_before=$(cksum < known.dat)
"$kes" -s 1 known > out 2> err
status=$?
[ "$status" = 0 ] || { fail "vfit run: exit status $status"; cat err; }
[ "$(cksum < known.dat)" = "$sum_before" ] || fail "vfit run changed the data file"
[ "$(grep -c '^vfit: [24] poles: rms relative error ' out)" = 2 ] || { fail "summary"; cat out; }
[ -e degree0.dat ] && fail "degree0.dat written"
[ -e bestfit.dat ] && fail "bestfit.dat written"
grep -q "^fit known.dat dbdeg rel$" known_vfit.kes || fail "no fit line"
grep -q "^# vector fitting of the data file 'known.dat' (dbdeg rel)$" known_vfit.kes ||
    fail "no comment line naming the data file"

# 2. The written file, run as an input without fitting, reproduces the data:
# 1e-6 relative in magnitude and 1e-6 rad in phase (8.7e-6 dB).
"$kes" -s 1 -0 known_vfit > out2 2> err2
status=$?
[ "$status" = 0 ] || { fail "run of the written file: exit status $status"; cat err2; }
[ "$(cksum < known.dat)" = "$sum_before" ] || fail "the run of the written file changed the data"
set -- $(table_error known_vfit.out known)
$py -c "import sys; sys.exit(0 if $1 < 8.7e-6 and $2 < 1e-6 else 1)" ||
    fail "written file against the data: $1 dB, $2 rad"

# 3. A right-half-plane zero: written with its negative frequency, no
# delay; magnitude and phase are reproduced.
echo "vfit rhp.dat reim rel 2 6" > rhp.kes
"$kes" -s 1 rhp > out3 2> err3 || { fail "rhp vfit run failed"; cat err3; }
grep -q "^delay " rhp_vfit.kes && fail "a delay line for the right-half-plane zero"
[ "$(awk '$1 == "zero" && $3 == "#" && ($2 + 20000)^2 < 1e-6' rhp_vfit.kes | wc -l)" = 1 ] ||
    { fail "the zero at 20 kHz is not written with its negative frequency"; cat rhp_vfit.kes; }
"$kes" -s 1 -0 rhp_vfit > out4 2> err4 || { fail "run of rhp_vfit.kes failed"; cat err4; }
set -- $(table_error rhp_vfit.out rhp)
$py -c "import sys; sys.exit(0 if $1 < 8.7e-6 and $2 < 1e-6 else 1)" ||
    fail "rhp: $1 dB, $2 rad"

# 4. Two runs in one folder at the same time both succeed, each file is
# its own fit, and no exchange file is left behind.
echo "vfit rhp.dat reim rel 6 6" > twin1.kes
echo "vfit known.dat dbdeg rel 4 4" > twin2.kes
"$kes" -s 1 twin1 > twin1.log 2>&1 &
first=$!
"$kes" -s 1 twin2 > twin2.log 2>&1
second=$?
wait $first
[ "$?" = 0 ] && [ "$second" = 0 ] || { fail "two runs at once: $? $second"; cat twin1.log twin2.log; }
grep -q "^fit rhp.dat reim rel$" twin1_vfit.kes || fail "twin1: wrong fit line"
grep -q "^fit known.dat dbdeg rel$" twin2_vfit.kes || fail "twin2: wrong fit line"
for f in poly.in poly.out degree0.dat bestfit.dat; do
    [ -e "$f" ] && fail "$f left in the folder"
done
"$kes" -s 1 -0 twin1_vfit > out5 2> err5 || { fail "run of twin1_vfit.kes failed"; cat err5; }
set -- $(table_error twin1_vfit.out rhp)
$py -c "import sys; sys.exit(0 if $1 < 8.7e-6 and $2 < 1e-6 else 1)" ||
    fail "twin1: $1 dB, $2 rad"

# 5. Touchstone data: the written fit line names the parameter again, so
# that the written file reads the same data.
$py - <<'EOF2'
import numpy as np
f = np.linspace(1e9, 10e9, 181)
s = 2j * np.pi * f
w1, w2 = 2 * np.pi * 3e9, 2 * np.pi * 6.5e9
h = 0.8 * (1 - s / (w1 * 25) + (s / w1) ** 2) / (1 + s / (w1 * 20) + (s / w1) ** 2) \
    * (1 + s / (w2 * 40) + (s / w2) ** 2) / (1 + s / (w2 * 30) + (s / w2) ** 2)
with open('ant.s1p', 'w') as out:
    out.write('! a reflection of our own\n# GHz S RI R 50\n')
    for fi, hi in zip(f, h):
        out.write('%.12g %.17g %.17g\n' % (fi / 1e9, hi.real, hi.imag))
EOF2
echo "vfit ant.s1p s11 rel 4 4" > ant.kes
"$kes" -s 1 ant > out6 2> err6 || { fail "Touchstone vfit run failed"; cat err6; }
grep -q "^fit ant.s1p s11 rel$" ant_vfit.kes || { fail "Touchstone fit line"; cat ant_vfit.kes; }
"$kes" -s 1 -0 ant_vfit > out7 2> err7 || { fail "run of ant_vfit.kes failed"; cat err7; }

# 6. Without the root refiner the box explains it and the file is complete.
mkdir norefiner
cp known.dat norefiner/
sed 's|^unisolvecommand .*|unisolvecommand /nonexistent/unisolve|' kes.ini > norefiner/kes.ini
echo "vfit known.dat dbdeg rel 4 4" > norefiner/known.kes
(cd norefiner && "$kes" -s 1 known > out 2> err)
status=$?
[ "$status" = 0 ] || fail "without refiner: exit status $status"
grep -q "P R O B L E M" norefiner/err || fail "without refiner: no box"
grep -q "^\*  /nonexistent/unisolve$" norefiner/err || fail "without refiner: command not named"
[ "$(grep -c '^pole ' norefiner/known_vfit.kes)" = 2 ] || fail "without refiner: poles missing"
grep -q "^rewrite samebetter$" norefiner/known_vfit.kes || fail "without refiner: file incomplete"

exit $failed
