#!/usr/bin/python3
"""Root-mode fit of kes against SciPy's least_squares(method='lm').

Usage: fit_root_vs_scipy.py KES WORKDIR

The problem: a transfer function with two pole pairs, a zero pair, a factor
and a delay (8 parameters), measured as complex values at 400 logarithmically
spaced frequencies from 10 Hz to 100 kHz with Gaussian noise of standard
deviation 1e-3 on the real and the imaginary part.  kes fits it from a start
30 % off; SciPy fits the same model written here in Python, in the same
coordinates (the logarithm of every value), from the same start.  Both final
chi^2 are computed by the Python model from the fitted values (kes's from its
report, which has them in full precision), and printed with the evaluation
counts.  The exit status is 1 when kes ends
more than 1e-9 (relative) above SciPy.
"""
import math
import os
import re
import subprocess
import sys
import time

import numpy as np
from scipy.optimize import least_squares

NAMES = ["pole0:f", "pole0:q", "pole1:f", "pole1:q", "zero0:f", "zero0:q", "factor", "delay"]
TRUE = [1.0e3, 2.0, 8.0e3, 0.8, 3.0e3, 5.0, 4.0, 2.0e-6]
LIMITS = [(10, 1e6), (0.05, 50), (10, 1e6), (0.05, 50), (10, 1e6), (0.05, 50), (0.01, 100),
          (1e-9, 1e-4)]
LINEAR = [False] * 8
START = [v * (1.3 if k % 2 == 0 else 0.7) for k, v in enumerate(TRUE)]


def pair(f, f0, q):
    """The factor 1 - (f/f0)^2 + j f/(f0 q) of a pole or zero pair."""
    return 1 - (f / f0) ** 2 + 1j * f / (f0 * q)


def model(values, f):
    f1, q1, f2, q2, fz, qz, k, delay = values
    return (k * pair(f, fz, qz) / (pair(f, f1, q1) * pair(f, f2, q2))
            * np.exp(-2j * math.pi * f * delay))


def to_values(x):
    return [xi if lin else math.exp(xi) for xi, lin in zip(x, LINEAR)]


def to_coords(values):
    return [v if lin else math.log(v) for v, lin in zip(values, LINEAR)]


def main():
    kes, work = os.path.realpath(sys.argv[1]), sys.argv[2]
    os.chdir(work)
    freqs = 10 * 10 ** (4 * np.arange(400) / 399)
    rng = np.random.default_rng(20240611)
    data = model(TRUE, freqs) + 1e-3 * (rng.standard_normal(400) + 1j * rng.standard_normal(400))

    with open("root.dat", "w") as f:
        for fr, h in zip(freqs, data):
            f.write("%.17g %.17g %.17g\n" % (fr, h.real, h.imag))
    f1, q1, f2, q2, fz, qz, k, delay = START
    lines = ["pole %.17g %.17g" % (f1, q1), "pole %.17g %.17g" % (f2, q2),
             "zero %.17g %.17g" % (fz, qz), "factor %.17g" % k, "delay %.17g" % delay]
    for name, (lo, hi), lin in zip(NAMES, LIMITS, LINEAR):
        lines.append("param %s %g %g%s" % (name, lo, hi, " lin" if lin else ""))
    lines.append("fit root.dat reim abs")
    with open("root.kes", "w") as f:
        f.write("\n".join(lines) + "\n")

    start = time.perf_counter()
    run = subprocess.run([kes, "--noprogress", "-n", "-s", "1", "root.kes"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    kes_time = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit("kes failed: " + run.stderr)
    report = open("root.out").read()
    fitted = []
    for name in NAMES:
        m = re.search(r"^#%s = +(\S+)" % re.escape(name), report, re.M)
        if not m:
            sys.exit("no value of %s in the kes report" % name)
        fitted.append(float(m.group(1)))
    m = re.search(r"^# *(\d+) Final", report, re.M)
    kes_evals = int(m.group(1)) if m else -1

    def residuals(x):
        r = model(to_values(x), freqs) - data
        return np.concatenate([r.real, r.imag])

    start = time.perf_counter()
    sol = least_squares(residuals, to_coords(START), method="lm")
    scipy_time = time.perf_counter() - start
    chi2_scipy = float(np.sum(residuals(sol.x) ** 2))
    chi2_kes = float(np.sum(residuals(to_coords(fitted)) ** 2))

    print("root mode, 8 parameters, 400 complex points, start 30 % off")
    print("  kes:   chi2 = %.12g  evaluations = %d  wall time %.3f s" %
          (chi2_kes, kes_evals, kes_time))
    print("  SciPy: chi2 = %.12g  evaluations = %d  wall time %.3f s (status %d)" %
          (chi2_scipy, sol.nfev, scipy_time, sol.status))
    excess = (chi2_kes - chi2_scipy) / chi2_scipy
    print("  kes relative to SciPy: %+.3g %s" %
          (excess, "(no worse)" if excess <= 1e-9 else "(WORSE)"))
    return 0 if excess <= 1e-9 else 1


if __name__ == "__main__":
    sys.exit(main())
