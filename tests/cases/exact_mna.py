#!/usr/bin/python3
"""Exact frequency responses for end-to-end cases, independent of kes.

Reads a kes input that uses only r, c, c0805, l and op lines (single-pole
op-amps from an op-amp library), a grounded or floating uinput or an
iinput, "freq log" and "uoutput <node>:<types>" lines, writes its own nodal
equations (node voltages, the current of the voltage source and of every
op-amp output) and solves them in exact rational arithmetic from the
double values of the element impedances, as kes forms them.  Prints one
table row per frequency as kes writes its result table ("%16.10g " per
value; output types re, im and abs), for the expected files of the cases.

usage: exact_mna.py INPUT.kes OPAMP.LIB [c0805_ra c0805_rb c0805_c c0805_l]
"""
import math
import sys
from fractions import Fraction as F

SUFFIX = {'f': 1e-15, 'p': 1e-12, 'n': 1e-9, 'u': 1e-6, 'm': 1e-3, 'k': 1e3,
          'M': 1e6, 'G': 1e9}


def number(text):
    if text[-1] in SUFFIX:
        return float(text[:-1]) * SUFFIX[text[-1]]
    return float(text)


def library(path):
    models, name = {}, None
    for line in open(path):
        line = line.split('#')[0].strip()
        if '=' not in line:
            continue
        key, value = [t.strip() for t in line.split('=', 1)]
        if key.lower() == 'name':
            name = value.lower()
            models[name] = {}
        elif name is not None:
            models[name][key.lower()] = number(value)
    return models


class Cplx:
    """A complex number of two Fractions."""
    def __init__(self, re, im=F(0)):
        self.re, self.im = F(re), F(im)

    def __add__(self, o): return Cplx(self.re + o.re, self.im + o.im)
    def __sub__(self, o): return Cplx(self.re - o.re, self.im - o.im)
    def __mul__(self, o):
        return Cplx(self.re * o.re - self.im * o.im, self.re * o.im + self.im * o.re)
    def inverse(self):
        d = self.re * self.re + self.im * self.im
        return Cplx(self.re / d, -self.im / d)
    def zero(self): return self.re == 0 and self.im == 0


def solve(a, b):
    """Gaussian elimination in exact arithmetic."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for k in range(n):
        p = next(i for i in range(k, n) if not m[i][k].zero())
        m[k], m[p] = m[p], m[k]
        inv = m[k][k].inverse()
        for i in range(k + 1, n):
            if m[i][k].zero():
                continue
            f = m[i][k] * inv
            for j in range(k, n + 1):
                if not m[k][j].zero():
                    m[i][j] = m[i][j] - f * m[k][j]
    x = [None] * n
    for k in range(n - 1, -1, -1):
        s = m[k][n]
        for j in range(k + 1, n):
            s = s - m[k][j] * x[j]
        x[k] = s * m[k][k].inverse()
    return x


def main():
    kes, lib = sys.argv[1], library(sys.argv[2])
    ra, rb, cc, cl = [float(v) for v in sys.argv[3:7]] if len(sys.argv) > 3 else \
        (-0.54, -12.6, 1.3e-12, 5e-9)
    elements, outputs, source = [], [], None
    nodes = []

    def node(name):
        if name.lower() == 'gnd':
            return None
        if name not in nodes:
            nodes.append(name)
        return nodes.index(name)

    for line in open(kes):
        t = line.split('#')[0].split()
        if not t:
            continue
        kind = t[0].lower()
        if kind in ('r', 'c', 'c0805', 'l'):
            elements.append((kind, number(t[2]), node(t[3]), node(t[4])))
        elif kind == 'op':
            model = lib[t[2].lower()]
            elements.append(('op', (model['a0'], model['gbw']), node(t[3]), node(t[4]),
                             node(t[5])))
        elif kind == 'uinput':
            source = ('u', node(t[1]), node(t[2]) if len(t) > 2 and not
                      t[2][0].isdigit() else None)
        elif kind == 'iinput':
            source = ('i', node(t[1]), None)
        elif kind == 'freq':
            fmin, fmax, steps = number(t[2]), number(t[3]), int(t[4])
        elif kind == 'uoutput':
            for o in t[1:]:
                parts = o.split(':')
                outputs.append((node(parts[0]), parts[1:]))

    # The sweep as kes computes it: each frequency from a running sum of
    # the logarithmic step.
    freqs, x = [], math.log(fmin)
    step = (math.log(fmax) - math.log(fmin)) / steps
    for _ in range(steps + 1):
        freqs.append(math.exp(x))
        x += step

    ops = [e for e in elements if e[0] == 'op']
    nv = len(nodes)
    n = nv + len(ops) + (1 if source[0] == 'u' else 0)
    for f in freqs:
        w = 2 * math.pi * f
        a = [[Cplx(0) for _ in range(n)] for _ in range(n)]
        b = [Cplx(0) for _ in range(n)]

        def admittance(y, p, q):
            for i, j, s in ((p, p, 1), (q, q, 1), (p, q, -1), (q, p, -1)):
                if i is not None and j is not None:
                    a[i][j] = a[i][j] + Cplx(s) * y

        k = nv
        for e in elements:
            if e[0] == 'r':
                admittance(Cplx(1 / F(e[1])), e[2], e[3])
            elif e[0] == 'c':
                admittance(Cplx(0, F(w) * F(e[1])), e[2], e[3])
            elif e[0] == 'l':
                admittance(Cplx(0, F(w) * F(e[1])).inverse(), e[2], e[3])
            elif e[0] == 'c0805':
                z = Cplx(F(math.exp(ra * math.log(e[1]) + rb)),
                         F(w) * F(cl) - 1 / (F(w) * (F(e[1]) + F(cc))))
                admittance(z.inverse(), e[2], e[3])
            else:
                # V_o / A - V_+ + V_- = 0 with 1/A = 1/a0 + j f / gbw; the
                # output current leaves through node o.
                a0, gbw = e[1]
                p, m, o = e[2], e[3], e[4]
                a[k][o] = a[k][o] + Cplx(1 / F(a0), F(f) / F(gbw))
                if p is not None:
                    a[k][p] = a[k][p] - Cplx(1)
                if m is not None:
                    a[k][m] = a[k][m] + Cplx(1)
                a[o][k] = a[o][k] + Cplx(1)
                k += 1
        kind, p, q = source
        if kind == 'u':
            # V_p - V_q = 1 V; the source current enters node p.
            a[k][p] = Cplx(1)
            a[p][k] = Cplx(-1)
            if q is not None:
                a[k][q] = Cplx(-1)
                a[q][k] = Cplx(1)
            b[k] = Cplx(1)
        else:
            b[p] = Cplx(1)
        v = solve(a, b)
        row = '%16.10g ' % f
        for o, types in outputs:
            value = Cplx(0) if o is None else v[o]
            for t in types:
                if t == 're':
                    row += '%16.10g ' % float(value.re)
                elif t == 'im':
                    row += '%16.10g ' % float(value.im)
                elif t == 'abs':
                    row += '%16.10g ' % math.sqrt(float(value.re * value.re + value.im * value.im))
                else:
                    sys.exit('exact_mna.py: output type %s not handled' % t)
        print(row)


main()
