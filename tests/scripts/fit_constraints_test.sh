#!/bin/sh
# Fits that keep their limits and demands, against SciPy on independent
# models of the same circuits: a limit active at the optimum, a mininput
# demand active, a minmargin and a minnoise demand active, in every fit
# mode; the rewritten input reproduces the reported fit; global searches
# never end silently worse than the plain fit from the same start.
#
# usage: fit_constraints_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
sed 's/^gnucommand.*/gnucommand true %s/' "$src/data/kes.ini" > kes.ini
cp "$src/data/opamp.lib" .
export ZEMLO_DIR="$src/data"

/usr/bin/python3 - "$kes" "$src" <<'EOF'
import os, re, subprocess, sys
import numpy as np
from scipy.optimize import brentq, minimize

kes, src = sys.argv[1], sys.argv[2]
failed = []

def check(ok, what):
    if not ok:
        failed.append(what)
        print('FAIL:', what)

def lib(type_, key):
    """A value of the op-amp library (the model data, not the program)."""
    scale = dict(p=1e-12, n=1e-9, u=1e-6, m=1e-3, k=1e3, M=1e6, G=1e9)
    entry = False
    vals = []
    for line in open(os.path.join(src, 'data/opamp.lib')):
        line = line.split('#')[0].strip()
        m = re.match(r'name = (\S+)', line)
        if m:
            entry = m.group(1) == type_
            continue
        m = re.match(r'(\w+) = ([0-9.]+)([pnumkMG]?)', line)
        if entry and m and m.group(1) == key:
            vals.append(float(m.group(2)) * scale.get(m.group(3), 1))
    return vals

def run(name, options):
    """Runs kes; returns the report (result table) and the messages."""
    p = subprocess.run([kes, '--noprogress'] + options.split() + [name],
                       capture_output=True, text=True)
    check(p.returncode == 0, '%s %s: exit status %d: %s' % (name, options, p.returncode, p.stderr))
    out = open(name + '.out').read() if os.path.exists(name + '.out') else ''
    return out, p.stdout + p.stderr

def estimates(out):
    # Full digits, or the engineering form of a value without an error.
    scale = dict(f=1e-15, p=1e-12, n=1e-9, u=1e-6, m=1e-3, k=1e3, M=1e6, G=1e9)
    return {m.group(1): float(m.group(2)) * scale.get(m.group(3), 1)
            for m in re.finditer(r'\n#([A-Za-z0-9:]+) = +([-+0-9.eE]+)([fpnumkMG]?)', out)}

def final_chi2(out):
    m = re.search(r'\n#Final chi\^2=([-+0-9.eE]+)', out)
    return float(m.group(1)) if m else float('nan')

def rel(a, b):
    return abs(a - b) / abs(b)

# The amplifier of examples/amp_target.kes: in -r3- n1, c1 from n1 to
# ground, op-amp + at n1, r2 from out to m, r1 from m to ground; the
# op-amp a0 / (1 + j f a0/gbw) / (1 + j f/fp), an ideal source at its
# output.  Its maximum input is umax / |H| (the current and slew-rate
# limits are far away at these values).
a0, gbw, fp = lib('OP27', 'a0')[0], lib('OP27', 'gbw')[0], lib('OP27', 'pole')[0]
umax = lib('OP27', 'umax')[0]
d = np.loadtxt(os.path.join(src, 'examples/amp_target.dat'), comments='#')
f, mag = d[:, 0], 10 ** (d[:, 1] / 20)
band = (f >= 10) & (f <= 1000)

def amp(x, f):
    r2, c1 = np.exp(x)
    A = a0 / (1 + 1j * f * a0 / gbw) / (1 + 1j * f / fp)
    return A / (1 + 2j * np.pi * f * 1e3 * c1) / (1 + A * 1e3 / (1e3 + r2))

def amp_chi2(x):
    return np.sum(((np.abs(amp(x, f)) - mag) / mag) ** 2)

def maxinput(x):
    return umax / np.abs(amp(x, f[band]))

def slsqp(lo, hi, constraints):
    r = minimize(amp_chi2, np.log([10e3, 100e-9]), method='SLSQP',
                 bounds=list(zip(np.log(lo), np.log(hi))), constraints=constraints,
                 options={'ftol': 1e-15, 'maxiter': 500})
    return r.x, r.fun

# Every run with a seed, so that the simplex's random orientations repeat.
modes = ['-s 7', '-c -s 1', '-d -s 1', '-p -s 7', '-p --nosimplex --nomarq -s 7',
         '-c -p --nosimplex --nomarq -s 1']
kes_text = open(os.path.join(src, 'examples/amp_target.kes')).read()
open('amp_target.dat', 'w').write(open(os.path.join(src, 'examples/amp_target.dat')).read())

# 1. mininput 1 V active: SciPy's SLSQP with the maximum input at every
# band point as a constraint.
x_ref, chi2_ref = slsqp([100, 1e-9], [1e6, 1e-5],
                        [{'type': 'ineq', 'fun': lambda x: np.log(maxinput(x))}])
check(np.min(maxinput(x_ref)) < 1 + 1e-6, 'the mininput reference has the demand active')
open('amp_target.kes', 'w').write(kes_text)
for mode in modes:
    out, msgs = run('amp_target', mode)
    v = estimates(out)
    x = np.log([v.get('r2', 1), v.get('c1', 1)])
    what = 'mininput %r' % mode
    check(np.min(maxinput(x)) >= 1 - 1e-6, '%s: the maximum input %.9g meets 1 V'
          % (what, np.min(maxinput(x))))
    check(rel(final_chi2(out), chi2_ref) < 1e-4, '%s: chi^2 %.9g against SciPy %.9g'
          % (what, final_chi2(out), chi2_ref))
    check(rel(amp_chi2(x), chi2_ref) < 1e-4, '%s: chi^2 of the reported values' % what)
    check(re.search(r'\n#Demand mininput >= 1 from 10Hz to 1kHz: least value [0-9.]+, holds\n', out)
          is not None, '%s: the report says the demand holds' % what)
    check('cobyla result ignored' not in msgs, '%s: no COBYLA result ignored' % what)

# 2. r2 limited to 5k where the data want 19k: SciPy with bounds.  Every
# mode ends at the limit, marked, with c1 optimal for it, and the
# rewritten input reproduces the reported chi^2.
x_ref, chi2_ref = slsqp([100, 1e-9], [5e3, 1e-5], [])
check(abs(np.exp(x_ref[0]) - 5e3) < 1e-6 * 5e3, 'the bounded reference ends at the limit')
# With r2 fixed at its limit, the error of ln c1 from its own curvature
# alone: sigma^2 = chi^2 / dof / (J^T J), J the derivative of the relative
# residuals by ln c1 (central differences), dof = points - parameters.
h = 1e-6
jac = (np.abs(amp(x_ref + [0, h], f)) - np.abs(amp(x_ref - [0, h], f))) / (2 * h) / mag
sigma_c1 = np.sqrt(chi2_ref / (len(f) - 2) / np.sum(jac ** 2))
bounded = kes_text.replace('mininput 10 1k 1\n', '').replace('param r2 100 1M', 'param r2 100 5k')
open('amp_target.kes', 'w').write(bounded + 'rewrite\n')
for mode in modes:
    out, msgs = run('amp_target', mode)
    v = estimates(out)
    what = 'bounded %r' % mode
    check(v.get('r2', 0) <= 5e3 and abs(v.get('r2', 0) - 5e3) < 1e-9 * 5e3,
          '%s: r2 = %r at its limit' % (what, v.get('r2')))
    check(re.search(r'\n#r2 = [^\n]*> MAX[^\n]*\n', out) is not None, '%s: r2 marked' % what)
    check(rel(final_chi2(out), chi2_ref) < 1e-4, '%s: chi^2 %.9g against SciPy %.9g'
          % (what, final_chi2(out), chi2_ref))
    check(rel(v.get('c1', 1), np.exp(x_ref[1])) < 1e-3, '%s: c1 %r against SciPy %r'
          % (what, v.get('c1'), np.exp(x_ref[1])))
    check(re.search(r'\n#r2 = +[0-9.]+ > MAX \(held at the limit: no error\)\n', out) is not None,
          '%s: r2 reported as held at its limit, without an error' % what)
    m = re.search(r'\n#c1 = +[-+0-9.eE]+ \+- \S+ \(([0-9.]+)%\)', out)
    e_c1 = float(m.group(1)) / 100 if m else float('nan')
    check(rel(np.log1p(e_c1), sigma_c1) < 5e-3, '%s: c1 error exp(sigma) - 1 = %.4g, with r2 '
          'fixed %.4g' % (what, e_c1, np.expm1(sigma_c1)))
    # The rewritten input, evaluated without a fit, has the reported chi^2.
    rewritten = open('amp_target_f.kes').read()
    open('again.kes', 'w').write(rewritten)
    again, _ = run('again', '-0')
    check(rel(final_chi2(again), final_chi2(out)) < 1e-9,
          '%s: the rewritten input gives chi^2 %.12g, the fit reported %.12g'
          % (what, final_chi2(again), final_chi2(out)))

# 3. minmargin 45 on a non-inverting gain-2 stage of an OP37 (about 30
# degrees at the gain the data want): the margin of the loop a0 /(1 + j f
# a0/gbw) / (1 + j f/fp)^2 times r1/(r1 + r2), at its unity crossing;
# the constrained optimum is where it is exactly 45 degrees.
a0, gbw = lib('OP37', 'a0')[0], lib('OP37', 'gbw')[0]
fp1, fp2 = lib('OP37', 'pole')

def loop(r2, f):
    return (a0 / (1 + 1j * f * a0 / gbw) / (1 + 1j * f / fp1) / (1 + 1j * f / fp2)
            * 1e3 / (1e3 + r2))

def margin(r2):
    fc = brentq(lambda f: abs(loop(r2, f)) - 1, 1, 1e10, xtol=1e-6, rtol=1e-15)
    return 180 + np.degrees(np.angle(loop(r2, fc)))

fm = 100 * 1000 ** (np.arange(20) / 19)
open('amp.dat', 'w').write(''.join('%.17g %.17g\n' % (x, 20 * np.log10(2)) for x in fm))
open('amp.kes', 'w').write('r r1 1k m gnd\nr r2 1.5k out m\nop op1 OP37 in m out\n'
                           'uinput in\nuoutput out:db:deg\nmargin op1\nminmargin op1 45\n'
                           'param r2 100 100k\nfit amp.dat db rel\n')

def stage(r2):
    A = a0 / (1 + 1j * fm * a0 / gbw) / (1 + 1j * fm / fp1) / (1 + 1j * fm / fp2)
    return A / (1 + A * 1e3 / (1e3 + r2))

r2_ref = brentq(lambda r2: margin(r2) - 45, 1e3, 100e3, xtol=1e-9)
chi2_m = np.sum(((np.abs(stage(r2_ref)) - 2) / 2) ** 2)
check(margin(1e3) < 40, 'the data want less margin than 45 degrees')
for mode in ['-s 7', '-c -s 1', '-d -s 1', '-c -s 2', '-p -s 7', '-p --nosimplex --nomarq -s 7',
             '-c -p --nosimplex --nomarq -s 1']:
    out, msgs = run('amp', mode)
    r2 = estimates(out).get('r2', 1)
    what = 'minmargin %r' % mode
    check(margin(r2) >= 45 * (1 - 1e-6), '%s: margin %.9g at r2 = %.9g' % (what, margin(r2), r2))
    check(rel(r2, r2_ref) < 1e-4, '%s: r2 %.9g against %.9g' % (what, r2, r2_ref))
    check(rel(final_chi2(out), chi2_m) < 1e-4, '%s: chi^2 %.9g against %.9g'
          % (what, final_chi2(out), chi2_m))
    check(re.search(r'\n#Demand minmargin >= 45 deg: least phase margin [0-9.]+ deg, holds\n', out)
          is not None, '%s: the report says the demand holds' % what)
    check('cobyla result ignored' not in msgs, '%s: no COBYLA result ignored' % what)

# 3b. minnoise active: a divider r1, r2 with c1 = 10 nF across r2, fitted
# to its own response at r1 = r2 = 10k, the rms noise at its output from
# 100 Hz to 10 kHz held at 0.8 of that point's.  The output noise is
# 4kT Re(Z) = 4kT Rp / (1 + (w Rp C)^2), Rp = r1 || r2 (4k and T as the
# program takes them), summed over the data points in the band, each
# standing for the band from the midpoints to its neighbours.
fourkt = 5.52264e-23 * (273.16 + 25)
fd = np.logspace(1, 5, 41)

def divider(x, f):
    r1, r2 = np.exp(x)
    rp = r1 * r2 / (r1 + r2)
    return r2 / (r1 + r2) / (1 + 2j * np.pi * f * rp * 10e-9)

dmag = np.abs(divider(np.log([10e3, 10e3]), fd))
open('div.dat', 'w').write(''.join('%.17g %.17g\n' % (a, 20 * np.log10(b))
                                   for a, b in zip(fd, dmag)))
fb = fd[(fd >= 100) & (fd <= 10e3)]
mid = (fb[:-1] + fb[1:]) / 2
bw = np.concatenate([mid, [10e3]]) - np.concatenate([[100], mid])

def rms_noise(x):
    r1, r2 = np.exp(x)
    rp = r1 * r2 / (r1 + r2)
    return np.sqrt(np.sum(fourkt * rp / (1 + (2 * np.pi * fb * rp * 10e-9) ** 2) * bw))

def div_chi2(x):
    return np.sum(((np.abs(divider(x, fd)) - dmag) / dmag) ** 2)

noise_max = 0.8 * rms_noise(np.log([10e3, 10e3]))
r = minimize(div_chi2, np.log([10e3, 10e3]), method='SLSQP', bounds=[(np.log(100), np.log(1e6))] * 2,
             constraints=[{'type': 'ineq', 'fun': lambda x: np.log(noise_max / rms_noise(x))}],
             options={'ftol': 1e-15, 'maxiter': 500})
check(rms_noise(r.x) > noise_max * (1 - 1e-6), 'the minnoise reference has the demand active')
open('div.kes', 'w').write('r r1 10k in out\nr r2 10k out gnd\nc c1 10n out gnd\nuinput in 0\n'
                           'uoutput out:db\nnoisy r1 r2\nminnoise out 100 10k %.17g\n'
                           'param r1 100 1M\nparam r2 100 1M\nfit div.dat db rel\n' % noise_max)
for mode in modes:
    out, msgs = run('div', mode)
    v = estimates(out)
    x = np.log([v.get('r1', 1), v.get('r2', 1)])
    what = 'minnoise %r' % mode
    check(rms_noise(x) <= noise_max * (1 + 1e-6), '%s: rms noise %.9g, at most %.9g'
          % (what, rms_noise(x), noise_max))
    for k in range(2):
        check(rel(np.exp(x[k]), np.exp(r.x[k])) < 1e-4, '%s: r%d %.9g against SciPy %.9g'
              % (what, k + 1, np.exp(x[k]), np.exp(r.x[k])))
    check(rel(final_chi2(out), r.fun) < 1e-4, '%s: chi^2 %.9g against SciPy %.9g'
          % (what, final_chi2(out), r.fun))
    check(re.search(r'\n#Demand minnoise <= [^:]+: rms noise [0-9.e-]+, holds\n', out) is not None,
          '%s: the report says the demand holds' % what)
    check('cobyla result ignored' not in msgs, '%s: no COBYLA result ignored' % what)

# 4. A nine-parameter root-mode fit: -c and -d never end silently worse
# than the plain fit from the same start.
def quad(s, f0, q):
    w = 2 * np.pi * f0
    return 1 + s / (w * q) + (s / w) ** 2

f9 = np.logspace(2, np.log10(50e3), 120)
s9 = 2j * np.pi * f9
h9 = (2 * quad(s9, 3e3, 5) / (quad(s9, 1e3, 3) * quad(s9, 5e3, 2) * (1 + s9 / (2 * np.pi * 20e3)))
      * np.exp(-s9 * 1e-5))
h9 = h9 * (1 + 0.002 * np.random.default_rng(5).standard_normal(len(f9)))
open('nine.dat', 'w').write(''.join('%.17g %.17g %.17g\n' % (x, 20 * np.log10(abs(h)),
                                                              np.angle(h, deg=True))
                                    for x, h in zip(f9, h9)))
open('nine.kes', 'w').write(
    'pole 1.3k 2.1\npole 3.5k 2.6\nzero 3.9k 3.5\npole 14k\nfactor 1.4\ndelay 13u\n'
    'param pole0:f 100 100k\nparam pole0:q 0.1 100\nparam pole1:f 100 100k\n'
    'param pole1:q 0.1 100\nparam zero0:f 100 100k\nparam zero0:q 0.1 100\n'
    'param pole2:f 100 1M\nparam factor 0.01 100\nparam delay 0 1m\nfit nine.dat dbdeg abs\n')
plain = final_chi2(run('nine', '-s 1')[0])
for mode in ['-c -s 1', '-c -s 2', '-c -s 3', '-d -s 1', '-d -s 2', '-d -s 3']:
    out, msgs = run('nine', mode)
    c = final_chi2(out)
    check(c <= plain * (1 + 1e-4) or 'the global search ended at chi^2' in msgs,
          'nine parameters %r: chi^2 %.9g, the plain fit %.9g, without a word' % (mode, c, plain))
    check(c <= plain * (1 + 1e-4), 'nine parameters %r: chi^2 %.9g above the plain fit %.9g'
          % (mode, c, plain))

if failed:
    sys.exit(1)
print('all fit constraint checks passed')
EOF
