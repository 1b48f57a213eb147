// The nodal matrix: handles, element stamps, right-hand side, factorisation
// and solution.
#include "circuit/nodal_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>

#include "circuit/circuit_names.h"
#include "circuit/matrix_dump.h"
#include "circuit/opamp_model.h"
#include "circuit/replay_batch.h"
#include "circuit/unknowns.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/numerics.h"
#include "common/output_types.h"
#include "common/settings.h"

NodalMatrix spa;

namespace {

// Matrix index of the voltage of node n.
int nodeidx(int node)
{
    return Unknowns::node(node);
}

// Adds v to the entry behind h; entries at ground have no handle.
inline void add(spa_handle h, cplx v)
{
    if (h)
        *h += v;
}

// Counts one element terminal at a node (ground is not counted).
void connect(int node)
{
    if (node >= 0)
        circ.nodelist[node].ncur++;
}

// Handles of a two-terminal element with current unknown k:
// (k,k), (k,node1), (node1,k), (k,node2), (node2,k).
void get_two_terminal(spa_handle h[5], int k, int node1, int node2)
{
    h[0] = spget1(k, k, 1);
    if (node1 >= 0) {
        h[1] = spget1(k, nodeidx(node1), 1);
        h[2] = spget1(nodeidx(node1), k, 1);
        connect(node1);
    }
    if (node2 >= 0) {
        h[3] = spget1(k, nodeidx(node2), 1);
        h[4] = spget1(nodeidx(node2), k, 1);
        connect(node2);
    }
}

// Branch equation Z I - V(node1) + V(node2) = 0 and the current I leaving
// node1 and entering node2, Z = zr + j zi.  Z comes as two doubles: a
// complex argument arrives in two registers, and the 16-byte load of it
// that the compiler makes from the stack would stall on the two 8-byte
// stores that put it there, at every element of every fill.
inline void fill_two_terminal(const spa_handle h[5], double zr, double zi)
{
    add(h[0], cplx(zr, zi));
    add(h[1], -1.0);
    add(h[2], -1.0);
    add(h[3], 1.0);
    add(h[4], 1.0);
}

// An open circuit: the branch equation I = 0 and no node entries.
void fill_open(const spa_handle h[5])
{
    add(h[0], 1.0);
}

void fill_capacitor(const Capacitor &c, double f, double w)
{
    // At dc (and below the equality tolerance) a capacitor is an open
    // circuit; a plain capacitor of 0 F is one at every frequency.
    if (f <= in.eqsmall || (c.model == 0 && c.value == 0)) {
        fill_open(c.h);
        return;
    }
    cplx z;
    if (c.model == 4)
        z = cplx(exp(in.c0805_ra * log(c.value) + in.c0805_rb) / circ.rscale,
                 -circ.cscale / ((c.value + in.c0805_c) * w) + w * in.c0805_l / circ.lscale);
    else
        z = cplx(0, -circ.cscale / (w * c.value));
    fill_two_terminal(c.h, z.real(), z.imag());
}

// The chain relations of a transmission line between port 1 (node1, node2)
// and port 2 (node3, node4), with I1 = current a into the line at node1
// and I2 = current b out of the line at node3:
//   V1 = cosh(gl) V2 + Zc sinh(gl) I2,  I1 = sinh(gl)/Zc V2 + cosh(gl) I2.
void fill_tline(int i, double f, double w)
{
    TransmissionLine &t = circ.trlist[i];
    t.lp = t.z0 * t.z0 * t.c;
    // A lossless line has no skin-effect term, whatever its fg.
    double rs = 0;
    if (t.r != 0) {
        check_tline(i);
        rs = t.r * sqrt(f / t.fg + 1) / circ.rscale;
    }
    cplx z(rs, w * t.lp / circ.lscale);           // series impedance per length
    cplx y(t.g * circ.rscale, w * t.c / circ.cscale);  // shunt admittance per length
    cplx zc = std::sqrt(smith_div(z, y));
    if ((y.real() == 0 && y.imag() == 0) || !std::isfinite(zc.real()) ||
        !std::isfinite(zc.imag()) || (zc.real() == 0 && zc.imag() == 0))
        gerror2("transmission line '%s': characteristic impedance undefined at %s "
                "(a line needs r > 0 and g > 0 to be used at 0 Hz)",
                t.name.c_str(), fform(f).c_str());
    cplx gl = t.len * std::sqrt(z * y);
    double e = gl.real(), fi = gl.imag();
    const spa_handle *h = t.h;
    // h: 0 (a,a) 1 (a,b) 2 (b,b) 3 (b,n1) 4 (n1,a) 5 (b,n2) 6 (n2,a)
    //    7 (a,n3) 8 (b,n3) 9 (n3,b) 10 (a,n4) 11 (b,n4) 12 (n4,b) 13 (b,a)
    if (e < 10) {
        cplx ch(cosh(e) * cos(fi), sinh(e) * sin(fi));
        cplx sh(sinh(e) * cos(fi), cosh(e) * sin(fi));
        add(h[0], -zc);
        add(h[1], zc * ch);
        add(h[7], sh);
        add(h[10], -sh);
        add(h[2], zc * sh);
        add(h[3], -1.0);
        add(h[5], 1.0);
        add(h[8], ch);
        add(h[11], -ch);
    } else {
        // A strongly attenuating line.  The chain relations divided by
        // cosh and sinh become nearly equal rows whose difference, the
        // relation at port 1, is lost in rounding (the matrix turns
        // singular near Re(gl) = 40).  Instead the rows are the exact
        // relations in q = exp(-gl), which stay well apart:
        //   (1 - q^2) V2 = 2 Zc q I1 - Zc (1 + q^2) I2
        //   V1 - q V2 = Zc I1 - Zc q I2
        cplx q = std::exp(-gl), q2 = q * q;
        add(h[0], -2.0 * zc * q);
        add(h[1], zc * (1.0 + q2));
        add(h[7], 1.0 - q2);
        add(h[10], -(1.0 - q2));
        add(h[13], zc);
        add(h[2], -zc * q);
        add(h[3], -1.0);
        add(h[5], 1.0);
        add(h[8], q);
        add(h[11], -q);
    }
    add(h[4], -1.0);
    add(h[6], 1.0);
    add(h[9], 1.0);
    add(h[12], -1.0);
}

void fill_opamp(int i, int mode, double f, int k)
{
    const OpAmp &o = circ.oplist[i];
    const spa_handle *h = o.h;  // (a,nodem) (a,nodep) (a,nodeo) (nodeo,a)
    if (mode == SPA_LOOP_GAIN && i == k) {
        // The op-amp under test becomes a source at its output.
        add(h[2], 1.0);
        add(h[3], 1.0);
        return;
    }
    // V_o / A(f) + V_m - V_p = 0; equal inputs share one entry, which
    // stays 0.
    add(h[2], opigain(i, f));
    add(h[3], 1.0);
    add(h[0], 1.0);
    add(h[1], -1.0);
}

void fill_source(int mode)
{
    const spa_handle *h = spa.hin;  // (s,s) (s,in) (in,s) (s,in2) (in2,s)
    switch (mode) {
    case SPA_TF_VOLTAGE:
        add(h[2], 1.0);
        add(h[1], 1.0);
        add(h[4], -1.0);
        add(h[3], -1.0);
        break;
    case SPA_TF_CURRENT:
        add(h[2], 1.0);
        add(h[0], 1.0);
        break;
    default:
        add(h[2], 1.0);
        add(h[0], circ.zsource / circ.rscale);
        add(h[1], 1.0);
        add(h[4], -1.0);
        add(h[3], -1.0);
        break;
    }
}

// Ends the run after a failed factorisation, with the most useful reason
// that can be found: an entry that is not a finite number, else a singular
// matrix.
[[noreturn]] void factor_failure(const char *what)
{
    for (size_t n = 0; n < spa.handles.size(); n++) {
        cplx v = *spa.handles[n];
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
            gerror(strf("%s: matrix entry in the row of %s at %s is not a finite number at %s",
                        what, compnamelong(spa.nij[n].first).c_str(),
                        compnamelong(spa.nij[n].second).c_str(), fform(spa.ffill).c_str()));
    }
    std::string text =
        strf("%s: the circuit matrix is singular at %s", what, fform(spa.ffill).c_str());
    // The unknown whose column had no usable pivot: the quantity the
    // circuit leaves undetermined.
    int col = spa.m->singular_column();
    int index = 0;
    UnknownKind kind = Unknowns::kind(col, &index);
    if (kind == UnknownKind::Node) {
        const std::string &node = circ.nodelist[index].name;
        if (spa.ffill <= in.eqsmall)
            text += strf(": node '%s' has no DC path", node.c_str());
        else
            text += strf(": the voltage of node '%s' is not determined", node.c_str());
    } else if (kind != UnknownKind::None) {
        text += strf(": %s is not determined", Unknowns::name(col).c_str());
    }
    gerror(text);
}

// Ends the run after a solve that returned `status` (not kLuOk).
[[noreturn]] void solve_failure(const char *what, int status)
{
    if (status == kLuNoSolution)
        gerror(strf("%s: no finite solution at %s (the circuit matrix is singular "
                    "or too badly conditioned there)",
                    what, fform(spa.ffill).c_str()));
    factor_failure(what);
}

// Calls f on every handle an element or the source holds (null ones too),
// in a fixed order.
template <class F>
void for_each_handle(F f)
{
    auto all = [&](spa_handle *h, int count) {
        for (int i = 0; i < count; i++)
            f(h[i]);
    };
    for (Capacitor &c : circ.clist)
        all(c.h, 5);
    for (Inductor &l : circ.llist)
        all(l.h, 5);
    for (TransmissionLine &t : circ.trlist)
        all(t.h, 14);
    for (MutualInductance &m : circ.mlist)
        all(m.h, 2);
    for (Resistor &r : circ.rlist)
        all(r.h, 5);
    for (OpAmp &o : circ.oplist)
        all(o.h, 4);
    all(spa.hin, 5);
}

// Gives every stamp at a position that several stamps share (a follower's
// 1/A and 1, a line or element whose two nodes are one) a part of its own
// (SparseMatrix::part), so that the checks of the solution take the entry
// as the exact sum of the stamps while the factors take the rounded sum.
void split_shared_positions()
{
    std::map<cplx *, std::pair<int, int>> where;
    std::map<cplx *, int> count;
    for (size_t n = 0; n < spa.handles.size(); n++) {
        where[spa.handles[n]] = spa.nij[n];
        count[spa.handles[n]]++;
    }
    spa.stamp_at.clear();
    spa.stamps.clear();
    for_each_handle([&](spa_handle &h) {
        if (!h)
            return;
        const std::pair<int, int> ij = where[h];
        if (count[h] > 1)
            h = spa.m->part(ij.first, ij.second);
        spa.stamp_at.push_back(ij);
        spa.stamps.push_back(h);
    });
}

}  // namespace

void spa_init()
{
    spa = NodalMatrix();
}

void spa_create()
{
    if (spa.spamade || circ.nunk < 1)
        gerror("spa_create");
    try {
        spa.m = std::make_unique<SparseMatrix>(circ.nunk);
    } catch (const std::bad_alloc &) {
        gerror("spa_create");
    }
    spa.spamade = 1;
}

spa_handle spget1(int i, int j, int warn)
{
    KES_CHECK(spa.spamade);
    KES_CHECK(i >= 0 && i < circ.nunk && j >= 0 && j < circ.nunk);
    bool seen = spa.m->has_element(i, j);
    if (warn && seen)
        message1("WARNING: Several pointers to same location (%s)", strf("i=%d j=%d", i, j).c_str());
    if (spa.nij.size() >= static_cast<size_t>(table_limits().ptr))
        gerror("nijlist < MAXPTR");
    spa_handle h = spa.m->element(i, j);
    if (!h)
        gerror("spget1");
    spa.nij.emplace_back(i, j);
    spa.handles.push_back(h);
    return h;
}

void spa_get()
{
    for (Node &n : circ.nodelist)
        n.ncur = 0;

    // Capacitors, then inductors.
    for (int i = 0; i < circ.nc; i++) {
        Capacitor &c = circ.clist[i];
        get_two_terminal(c.h, Unknowns::capacitor(i), c.node1, c.node2);
    }
    for (int i = 0; i < circ.nl; i++) {
        Inductor &l = circ.llist[i];
        get_two_terminal(l.h, Unknowns::inductor(i), l.node1, l.node2);
    }

    // Transmission lines.
    for (int i = 0; i < circ.ntr; i++) {
        TransmissionLine &t = circ.trlist[i];
        int a = Unknowns::line_port(i, 0), b = Unknowns::line_port(i, 1);
        spa_handle *h = t.h;
        h[0] = spget1(a, a, 1);
        h[1] = spget1(a, b, 1);
        h[2] = spget1(b, b, 1);
        h[13] = spget1(b, a, 1);
        connect(t.node1);
        connect(t.node2);
        connect(t.node3);
        connect(t.node4);
        if (t.node1 >= 0) {
            h[3] = spget1(b, nodeidx(t.node1), 1);
            h[4] = spget1(nodeidx(t.node1), a, 1);
        }
        if (t.node2 >= 0) {
            h[5] = spget1(b, nodeidx(t.node2), 1);
            h[6] = spget1(nodeidx(t.node2), a, 1);
        }
        if (t.node3 >= 0) {
            h[7] = spget1(a, nodeidx(t.node3), 1);
            h[8] = spget1(b, nodeidx(t.node3), 1);
            h[9] = spget1(nodeidx(t.node3), b, 1);
        }
        if (t.node4 >= 0) {
            h[10] = spget1(a, nodeidx(t.node4), 1);
            h[11] = spget1(b, nodeidx(t.node4), 1);
            h[12] = spget1(nodeidx(t.node4), b, 1);
        }
    }

    // Mutual inductances.
    for (int i = 0; i < circ.nm; i++) {
        MutualInductance &m = circ.mlist[i];
        KES_CHECK(m.coil1 >= 0 && m.coil1 < circ.nl && m.coil2 >= 0 && m.coil2 < circ.nl);
        int c1 = Unknowns::inductor(m.coil1), c2 = Unknowns::inductor(m.coil2);
        m.h[0] = spget1(c1, c2, 1);
        m.h[1] = spget1(c2, c1, 1);
    }

    // Resistors.
    for (int i = 0; i < circ.nr; i++) {
        Resistor &r = circ.rlist[i];
        get_two_terminal(r.h, Unknowns::resistor(i), r.node1, r.node2);
    }

    // Op-amps.
    for (int i = 0; i < circ.nop; i++) {
        OpAmp &o = circ.oplist[i];
        int a = Unknowns::opamp(i);
        if (o.nodeo == GNDNODE)
            gerror("opp->nodeo != GNDNODE");
        o.h[2] = spget1(a, nodeidx(o.nodeo), 1);
        o.h[3] = spget1(nodeidx(o.nodeo), a, 1);
        connect(o.nodeo);
        if (o.nodep >= 0) {
            o.h[1] = spget1(a, nodeidx(o.nodep), 1);
            connect(o.nodep);
        }
        if (o.nodem >= 0) {
            // Shared with (a, nodep) when both inputs are one node, and
            // with (a, nodeo) in a follower; neither deserves a warning.
            o.h[0] = spget1(a, nodeidx(o.nodem), 0);
            connect(o.nodem);
        }
    }

    // The input source.
    int s = Unknowns::source();
    KES_CHECK(circ.inode != GNDNODE && circ.inode != NODEUNUSED);
    KES_CHECK(circ.inode >= 0 && circ.inode < circ.nnodes);
    if (circ.inode2 == GNDNODE) {
        connect(circ.inode);
        spa.hin[0] = spget1(s, s, 1);
        spa.hin[1] = spget1(s, nodeidx(circ.inode), 1);
        spa.hin[2] = spget1(nodeidx(circ.inode), s, 1);
    } else {
        KES_CHECK(circ.iinput == NODEUNUSED);
        KES_CHECK(circ.uinput != GNDNODE && circ.uinput != NODEUNUSED);
        KES_CHECK(circ.inode2 >= 0 && circ.inode2 < circ.nnodes);
        // Both terminals on one node would leave the source equation 0 = 1.
        if (circ.inode2 == circ.uinput)
            gerror1("uinput: both terminals of the floating input are node '%s'",
                    circ.nodelist[circ.inode2].name.c_str());
        connect(circ.uinput);
        connect(circ.inode2);
        spa.hin[0] = spget1(s, s, 1);
        spa.hin[1] = spget1(s, nodeidx(circ.uinput), 1);
        spa.hin[2] = spget1(nodeidx(circ.uinput), s, 1);
        spa.hin[3] = spget1(s, nodeidx(circ.inode2), 1);
        spa.hin[4] = spget1(nodeidx(circ.inode2), s, 1);
    }
    split_shared_positions();
    spa.m->clear();
}

void check_tline(int i)
{
    const TransmissionLine &t = circ.trlist[i];
    if (t.r != 0 && !(t.fg > 0))
        gerror1("transmission line '%s': a line with series resistance r needs a "
                "skin-effect corner frequency fg > 0",
                t.name.c_str());
}

void spa_fill(int mode, double f, int k)
{
    if (mode < SPA_TF_VOLTAGE || mode > SPA_NOISE)
        gerror("spa_fill mode");
    KES_CHECK(spa.spamade);
    if (mode == SPA_LOOP_GAIN)
        KES_CHECK(k >= 0 && k < circ.nop);
    spa.m->clear();
    // The frequency is written before the stamps so that a failure while
    // filling is reported at the right frequency.
    spa.ffill = f;
    double w = kTwoPi * f / circ.wscale;

    for (const Capacitor &c : circ.clist)
        fill_capacitor(c, f, w);
    for (const Inductor &l : circ.llist)
        fill_two_terminal(l.h, 0, w * l.value / circ.lscale);
    for (int i = 0; i < circ.ntr; i++)
        fill_tline(i, f, w);
    for (const MutualInductance &m : circ.mlist) {
        double l1 = circ.llist[m.coil1].value, l2 = circ.llist[m.coil2].value;
        cplx z(0, w * m.k * sqrt(l1 * l2) / circ.lscale);
        add(m.h[0], z);
        add(m.h[1], z);
    }
    for (const Resistor &r : circ.rlist)
        fill_two_terminal(r.h, r.value / circ.rscale, 0);
    for (int i = 0; i < circ.nop; i++)
        fill_opamp(i, mode, f, k);
    fill_source(mode);
    spa.m->sum_parts();
}

void spa_rhs(int mode, int k, std::vector<cplx> &rhs)
{
    KES_CHECK(spa.spamade);
    KES_CHECK(static_cast<int>(rhs.size()) == circ.nunk);
    std::fill(rhs.begin(), rhs.end(), cplx(0));
    int row;
    switch (mode) {
    case SPA_TF_VOLTAGE:
    case SPA_TF_CURRENT:
        row = Unknowns::source();
        break;
    case SPA_LOOP_GAIN:
        KES_CHECK(k >= 0 && k < circ.nop);
        row = Unknowns::opamp(k);
        break;
    case SPA_NOISE:
        if (circ.noisemode == 1) {
            KES_CHECK(circ.noisenode >= 0 && circ.noisenode < circ.nnodes);
            row = nodeidx(circ.noisenode);
        } else if (circ.noisemode == 2) {
            KES_CHECK(circ.noisecomp >= 0 && circ.noisecomp < circ.ncomp);
            row = circ.noisecomp;
        } else {
            gerror("spa_rhs noisemode");
        }
        break;
    default:
        gerror("spa_rhs mode");
    }
    rhs[row] = 1.0;
}

void spa_order(int mode, double f, int k)
{
    spa_fill(mode, f, k);
    if (circ.fsteps == 0)
        spa_dump(mode, k);
    int err = spa.m->order_and_factor();
    if (err != 0) {
        fprintf(stderr, "errcode=%d\n", err);
        factor_failure("spa_order");
    }
}

void spa_fact()
{
    KES_CHECK(spa.spamade);
    int err = spa.m->refactor();
    if (err != 0) {
        fprintf(stderr, "*** spFactor error %d\n", err);
        factor_failure("spa_fact");
    }
}

double spa_sol(std::vector<cplx> &x)
{
    KES_CHECK(spa.spamade && static_cast<int>(x.size()) == circ.nunk);
    int status = spa.m->solve(x.data());
    if (status != kLuOk)
        solve_failure("spa_sol", status);
    if (circ.fsteps == 0)
        soldump(x);
    return spa.m->error_bound();
}

int spa_sol_lanes(int mode, int k, const double *f, int count, const std::vector<cplx> &b,
                  std::vector<cplx> *x, bool transposed, void (*before)(void *, int),
                  void *context)
{
    KES_CHECK(spa.spamade && count <= ReplayBatch::kLanes &&
              static_cast<int>(b.size()) == circ.nunk);
    if (count < 2 || circ.fsteps == 0 || !spa.m->lanes_ready(transposed))
        return -1;
    spa.m->begin_lanes(transposed);
    cplx *out[ReplayBatch::kLanes];
    for (int lane = 0; lane < count; lane++) {
        KES_CHECK(static_cast<int>(x[lane].size()) == circ.nunk);
        out[lane] = x[lane].data();
        try {
            if (before)
                before(context, lane);
            spa_fill(mode, f[lane], k);
        } catch (const FatalError &) {
            // The single solve of this frequency stops with the same error
            // when it comes to it, after those before it.
            return -1;
        }
        spa.m->load_lane(lane);
    }
    return spa.m->solve_lanes(count, b.data(), out);
}

double spa_tsol(std::vector<cplx> &x)
{
    KES_CHECK(spa.spamade && static_cast<int>(x.size()) == circ.nunk);
    int status = spa.m->solve_transposed(x.data());
    if (status != kLuOk)
        solve_failure("spa_tsol", status);
    if (circ.fsteps == 0)
        soldump(x);
    return spa.m->error_bound();
}
