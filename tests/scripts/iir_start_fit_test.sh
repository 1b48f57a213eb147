#!/bin/sh
# A digital filter from its analog prototype, end to end: the start mode
# writes the start file from the prototype example, the start file's run
# fits the filter to the prototype's response and writes its C code, and
# the fitted filter is the best approximation that SciPy's least squares
# finds on the same data from the same start values.  The fit runs with
# tolerances tighter than the shipped ones, so that it ends at the optimum.
#
# usage: iir_start_fit_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

export ZEMLO_DIR="$src/data"
cp "$src/examples/iir_prototype.kes" .
{
    cat "$src/data/kes.ini"
    echo "endtol 1e-13"
    echo "mar_reptol 1e-13"
    echo "sim_endtol 1e-13"
} > kes.ini

"$kes" -s 1 iir_prototype > out1 2> err1
status=$?
[ "$status" = 0 ] || { fail "start mode: exit status $status"; cat err1; }
[ -s iir_prototype_iir.kes ] || fail "start mode: no start file"
grep -q "^fit iir_prototype.out dbdeg rel$" iir_prototype_iir.kes || fail "start file: no fit line"
start=$(awk '$1 ~ /^a[0-2]$/ || $1 ~ /^b[12]$/ { printf "%s ", $2 }' iir_prototype_iir.kes)

"$kes" -s 1 iir_prototype_iir > out2 2> err2
status=$?
[ "$status" = 0 ] || { fail "fit: exit status $status"; cat err2; }
grep -q "filter is STABLE" err2 || fail "fit: no stability report"
[ -s iir_prototype_iir.c ] || fail "fit: no C code"

# The fitted coefficients from the C table (a0 a1 a2 b1 b2), the final
# objective from the report.
fitted=$(awk '/^static const double a\[/ { t = "a"; k = 0; next }
              /^static const double b\[/ { t = "b"; k = 0; next }
              t != "" { v = $0; sub(/[,};]+$/, "", v)
                        if (!(t == "b" && k == 0)) printf "%s ", v
                        k++; if ($0 ~ /};$/) t = "" }' iir_prototype_iir.c)
chi2=$(sed -n 's/^#*Final chi^2=\([^ ]*\).*/\1/p' iir_prototype_iir.out | head -1)
[ -n "$chi2" ] || fail "fit: no final chi^2 in the report"

cat > lsq.py <<'PY'
import sys
import numpy as np
from scipy.optimize import least_squares
rows = [l.split() for l in open('iir_prototype.out') if l.strip() and not l.startswith('#')]
f = np.array([float(r[0]) for r in rows])
h = np.array([10 ** (float(r[1]) / 20) * np.exp(1j * np.radians(float(r[2]))) for r in rows])
z1 = np.exp(-2j * np.pi * f / 48000)
def residuals(p):
    r = ((p[0] + p[1] * z1 + p[2] * z1 * z1) / (1 + p[3] * z1 + p[4] * z1 * z1) - h) / np.abs(h)
    return np.concatenate([r.real, r.imag])
start = [float(v) for v in sys.argv[1:6]]
best = least_squares(residuals, start, method='lm', xtol=1e-15, ftol=1e-15, gtol=1e-15)
fitted = [float(v) for v in sys.argv[6:11]]
chi2 = float(sys.argv[11])
ok = True
for name, got, want in zip(['a0', 'a1', 'a2', 'b1', 'b2'], fitted, best.x):
    if abs(got - want) > 2e-6 * abs(want):
        print('%s: kes %.10g, least squares %.10g' % (name, got, want)); ok = False
# The report gives chi^2 with six digits.
if abs(chi2 - 2 * best.cost) > 1e-5 * 2 * best.cost:
    print('chi^2: kes %.10g, least squares %.10g' % (chi2, 2 * best.cost)); ok = False
sys.exit(0 if ok else 1)
PY
/usr/bin/python3 lsq.py $start $fitted "$chi2" || fail "fit: not the best approximation of the prototype"

exit $failed
