// Builds circuits directly in the circuit record, the way the instruction
// readers do, for tests of the set-up, the nodal matrix and the sweep.
#pragma once

#include <complex>
#include <initializer_list>
#include <string>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "circuit/unknowns.h"
#include "test_support.h"

namespace fixture {

inline void start()
{
    reset_globals();
    circ.cmode = 1;
}

inline void r(const std::string &name, double value, const char *n1, const char *n2)
{
    Resistor e;
    e.name = name;
    e.value = value;
    e.node1 = nodenr2(n1);
    e.node2 = nodenr2(n2);
    circ.rlist.push_back(e);
    circ.nr++;
    circ.ncomp++;
}

inline void c(const std::string &name, double value, const char *n1, const char *n2,
              int model = 0)
{
    Capacitor e;
    e.name = name;
    e.value = value;
    e.node1 = nodenr2(n1);
    e.node2 = nodenr2(n2);
    e.model = model;
    circ.clist.push_back(e);
    circ.nc++;
    circ.ncomp++;
    circ.nfdep++;
}

inline void l(const std::string &name, double value, const char *n1, const char *n2)
{
    Inductor e;
    e.name = name;
    e.value = value;
    e.node1 = nodenr2(n1);
    e.node2 = nodenr2(n2);
    circ.llist.push_back(e);
    circ.nl++;
    circ.ncomp++;
    circ.nfdep++;
}

inline void m(const std::string &name, double k, int coil1, int coil2)
{
    MutualInductance e;
    e.name = name;
    e.k = k;
    e.coil1 = coil1;
    e.coil2 = coil2;
    circ.mlist.push_back(e);
    circ.nm++;
}

inline void tr(const std::string &name, double len, double z0, double c, double r, double g,
               double fg, const char *n1, const char *n2, const char *n3, const char *n4)
{
    TransmissionLine e;
    e.name = name;
    e.len = len;
    e.z0 = z0;
    e.c = c;
    e.lossy = r != 0 || g != 0;
    e.r = r;
    e.g = g;
    e.fg = fg;
    e.node1 = nodenr2(n1);
    e.node2 = nodenr2(n2);
    e.node3 = nodenr2(n3);
    e.node4 = nodenr2(n4);
    circ.trlist.push_back(e);
    circ.ntr++;
    circ.ncomp += 2;
    circ.nfdep += 2;
}

// An op-amp with the single-pole model a0, gbw (no extra poles, no delay).
inline void op(const std::string &name, double a0, double gbw, const char *np, const char *nm,
               const char *no)
{
    OpAmp e;
    e.name = name;
    e.type = "test";
    e.nodep = nodenr2(np);
    e.nodem = nodenr2(nm);
    e.nodeo = nodenr2(no);
    e.a0 = a0;
    e.gbw = gbw;
    circ.oplist.push_back(e);
    circ.nop++;
    circ.ncomp++;
    circ.nfdep++;
}

// The open-loop gain of that single-pole model at f (Hz).
inline std::complex<double> single_pole_gain(double a0, double gbw, double f)
{
    return a0 / std::complex<double>(1, f * a0 / gbw);
}

inline void uinput(const char *n, double z = -1)
{
    circ.uinput = circ.inode = nodenr2(n);
    circ.inode2 = GNDNODE;
    circ.zsource = z < 0 ? 50 : z;
    circ.zdefault = z < 0;
}

inline void uinput2(const char *n1, const char *n2)
{
    circ.uinput = circ.inode = nodenr2(n1);
    circ.inode2 = nodenr2(n2);
    circ.zsource = 50;
    circ.zdefault = 1;
}

inline void iinput(const char *n)
{
    circ.iinput = circ.inode = nodenr2(n);
    circ.inode2 = GNDNODE;
    circ.zsource = 50;
    circ.zdefault = 1;
}

inline void freq(int type, double fmin, double fmax, int steps)
{
    circ.ftype = type;
    circ.fmin = fmin;
    circ.fmax = fmax;
    circ.fsteps = steps;
    circ.fsource = 1;
}

inline OutputTypes types(std::initializer_list<int> t)
{
    OutputTypes o;
    for (int x : t)
        if (o.notype < MAXOTYPE)
            o.otype[o.notype++] = x;
    return o;
}

inline void uout(const char *node, std::initializer_list<int> t)
{
    VoltageOutput o;
    o.node = nodenr1(node);
    o.t = types(t);
    circ.uout.push_back(o);
    circ.nuout++;
}

inline void zin(std::initializer_list<int> t)
{
    circ.zin.on = 1;
    circ.zin.t = types(t);
}

// R from in to out, C from out to ground, driven by a voltage input (the
// corner at 1 / (2 pi R C)), swept from 1 Hz to 1 MHz; not yet set up.
inline void rc_lowpass(double r_ohm, double c_farad)
{
    start();
    uinput("in");
    r("r1", r_ohm, "in", "out");
    c("c1", c_farad, "out", "gnd");
    freq(2, 1, 1e6, 10);
    uout("out", {OT_DB});
}

// Matrix index of the voltage of a node (after setup_count).
inline int vidx(const char *node)
{
    return Unknowns::node(nodenr1(node));
}

}  // namespace fixture
