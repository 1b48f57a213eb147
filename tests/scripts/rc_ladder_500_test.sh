#!/bin/sh
# Circuits far beyond the old fixed table sizes simulate with the shipped
# settings: a ladder of 500 sections (500 R, 500 C, 501 nodes), compared
# with the response computed section by section from the load back to the
# source; and a table limit set in the init file ends the run with a
# message that names the limit and its key.
#
# usage: rc_ladder_500_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
cp "$src/data/kes.ini" "$src/data/opamp.lib" .

# 1 Ohm and 1 nF per section, an ideal source: the ladder's corner is near
# 1/(2 pi R C N^2) = 640 Hz, and at 10 kHz it attenuates by about 35 dB.
/usr/bin/python3 - <<'PY'
n = 500
with open("ladder.kes", "w") as f:
    for i in range(1, n + 1):
        f.write("r r%d 1 n%d n%d\n" % (i, i - 1, i))
        f.write("c c%d 1n n%d gnd\n" % (i, i))
    f.write("uinput n0 0\nfreq log 10 10k 30\nuoutput n%d:re:im\n" % n)
PY
"$kes" ladder > out.txt 2> err.txt
status=$?
[ "$status" = 0 ] || fail "the 500-section ladder: exit status $status: $(tail -n 3 err.txt)"

/usr/bin/python3 - <<'PY' || failed=1
import math, sys
n, R, C = 500, 1.0, 1e-9
rows = [l.split() for l in open("ladder.out") if l.strip() and not l.startswith("#")]
if len(rows) != 31:
    print("FAIL: %d rows, expected 31" % len(rows)); sys.exit(1)
worst = 0.0
for r in rows:
    f, re_, im_ = map(float, r)
    zc = 1 / (2j * math.pi * f * C)
    # From the load back: the impedance below node k, and the ratio
    # V(k)/V(k-1) of each section; H is their product.
    below = zc
    ratios = []
    for k in range(n, 0, -1):
        ratios.append(below / (R + below))
        z = R + below
        below = zc * z / (zc + z)
    h = 1
    for q in ratios:
        h *= q
    err = abs(complex(re_, im_) - h) / abs(h)
    worst = max(worst, err)
if worst > 1e-8:
    print("FAIL: the ladder's response is off by %.3g (relative)" % worst); sys.exit(1)
PY

# A limit from the init file: the fourth resistor is refused with the
# value and the key in the message.
printf 'maxr 3\n' > small.ini
printf 'r r1 1 a b\nr r2 1 b c\nr r3 1 c d\nr r4 1 d e\nuinput a\nfreq log 1 10 1\nuoutput e\n' > four.kes
"$kes" -f small.ini four > out2.txt 2> err2.txt
status=$?
[ "$status" = 1 ] || fail "four resistors with maxr 3: exit status $status"
grep -q "too many R's (more than maxr = 3; raise it in the init file)" err2.txt ||
    fail "message for maxr 3: $(tail -n 2 err2.txt)"

exit $failed
