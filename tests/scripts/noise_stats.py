#!/usr/bin/python3
"""Checks samples of a generated noise generator against its spectrum.

The model is given as a pole-zero transfer function H(f) (frequencies in Hz,
a pair as f,q, a negative frequency for a right half-plane root), a factor
and the sampling frequency.  Everything expected is computed here from
|H(f)|^2 alone: the autocovariance of the sampled process at lag h is
R(hT) = integral over f from 0 to infinity of |H(f)|^2 cos(2 pi f h T),
integrated numerically with SciPy.

usage:
  noise_stats.py stats  MODEL SAMPLES      variance and lag-1..3 correlations
  noise_stats.py same   FILE_A FILE_B RMS  samples equal to 1e-12 of RMS
  noise_stats.py alias  MODEL TABLE        alias-mode table (dB, 10 digits)
                                           against the sum of |H|^2 over f and
                                           its 5 image pairs on either side
MODEL: "factor=K fsamp=F pole=f[,q] ... zero=f[,q] ..."
Exit status 0 when every check passes; each check is printed.
"""
import sys

import numpy as np
from scipy import integrate


def parse(model):
    m = {"factor": 1.0, "fsamp": None, "pole": [], "zero": []}
    for word in model.split():
        key, value = word.split("=")
        if key in ("pole", "zero"):
            m[key].append([float(v) for v in value.split(",")])
        else:
            m[key] = float(value)
    return m


def root_factor(entry, f):
    """The factor of one root at f Hz: 1 + j f/f0, or 1 - f^2/f0^2 + j f/(f0 q)."""
    f0 = abs(entry[0])
    sign = 1.0 if entry[0] > 0 else -1.0
    if len(entry) == 1:
        return 1 + 1j * sign * f / f0
    q = entry[1]
    return 1 - f * f / (f0 * f0) + 1j * f / (f0 * q * sign)


def power(m, f):
    """|H(f)|^2."""
    h = m["factor"] + 0j
    for p in m["pole"]:
        h = h / root_factor(p, f)
    for z in m["zero"]:
        h = h * root_factor(z, f)
    return abs(h) ** 2


def autocovariance(m, lag):
    T = 1 / m["fsamp"]
    s = lambda f: power(m, f)
    if lag == 0:
        # Split where the spectrum has its features so that quad sees them.
        edges = [0.0] + sorted(abs(r[0]) for r in m["pole"] + m["zero"]) + [np.inf]
        return sum(integrate.quad(s, a, b, limit=500)[0] for a, b in zip(edges, edges[1:]))
    return integrate.quad(s, 0, np.inf, weight="cos", wvar=2 * np.pi * lag * T, limlst=200)[0]


def stats(model, samples_file):
    m = parse(model)
    x = np.loadtxt(samples_file)
    n = len(x)
    R0 = autocovariance(m, 0)
    # Correlations far enough out for Bartlett's sums.
    rho = [1.0]
    while len(rho) < 2000 and (len(rho) < 10 or max(abs(r) for r in rho[-5:]) > 1e-4):
        rho.append(autocovariance(m, len(rho)) / R0)
    K = len(rho) - 1
    r = lambda k: rho[abs(k)] if abs(k) <= K else 0.0
    ok = True

    var = np.dot(x, x) / n
    se = R0 * np.sqrt(2.0 / n * sum(r(k) ** 2 for k in range(-K, K + 1)))
    good = abs(var - R0) <= 5 * se
    ok &= good
    print("variance %.6g expected %.6g (standard error %.3g) %s" % (var, R0, se, "ok" if good else "FAIL"))
    for h in (1, 2, 3):
        est = np.dot(x[:-h], x[h:]) / np.dot(x, x)
        bartlett = sum(r(k + h) ** 2 + r(k - h) * r(k + h) - 4 * r(h) * r(k) * r(k + h)
                       + 2 * r(k) ** 2 * r(h) ** 2 for k in range(-K, K + 1)) / n
        sd = np.sqrt(bartlett)
        good = abs(est - r(h)) <= 5 * sd
        ok &= good
        print("lag %d correlation %.6f expected %.6f (standard error %.3g) %s"
              % (h, est, r(h), sd, "ok" if good else "FAIL"))
    return ok


def same(file_a, file_b, rms):
    a = np.loadtxt(file_a)
    b = np.loadtxt(file_b)
    worst = np.max(np.abs(a - b)) / float(rms)
    good = len(a) == len(b) and len(a) > 0 and worst <= 1e-12
    print("%d samples, largest difference %.3g of the rms %s" % (len(a), worst, "ok" if good else "FAIL"))
    return good


def alias(model, table):
    m = parse(model)
    F = m["fsamp"]
    rows = [l.split() for l in open(table) if l.strip() and not l.startswith("#")]
    worst = 0.0
    for row in rows:
        f, db = float(row[0]), float(row[1])
        total = power(m, f) + sum(power(m, k * F - f) + power(m, k * F + f) for k in range(1, 6))
        want = 10 * np.log10(total)
        worst = max(worst, abs(db - want) / abs(want))
    # The table holds 10 significant digits.
    good = len(rows) > 10 and worst <= 1e-9
    print("%d rows, largest relative difference %.3g %s" % (len(rows), worst, "ok" if good else "FAIL"))
    return good


if __name__ == "__main__":
    what = sys.argv[1]
    if what == "stats":
        ok = stats(sys.argv[2], sys.argv[3])
    elif what == "same":
        ok = same(sys.argv[2], sys.argv[3], sys.argv[4])
    elif what == "alias":
        ok = alias(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
    sys.exit(0 if ok else 1)
