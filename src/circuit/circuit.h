// The circuit record `circ`: element tables, nodes, the signal input, the
// sweep, the requested outputs and noise, the mode of the run and the
// quantities the solver derives from them.  The instruction readers fill it,
// setup_count() completes and freezes it; afterwards only element values
// (fit parameters, sensitivities) change.
#pragma once

#include <complex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/output_types.h"
#include "common/pole_zero.h"
#include "common/sweep_range.h"

constexpr int MAXOPPZ = 25;             // poles or zeros of one op-amp model
constexpr int NAMELEN = 14;             // names are read with at most 14 characters

// The limits of the element tables, from the init-file keys maxr, maxc,
// maxl, maxm, maxtr, maxop and maxnode (settings.h), and the limits that
// follow from them.  The tables themselves grow as the input is read;
// exceeding a limit is a fatal error that names the limit and its key
// (table_limit_note).
struct TableLimits {
    int r, c, l, m, tr, op, node;
    long comp;   // component currents: r + c + l + 2 tr + op
    long names;  // node and component names: r + c + l + m + tr + op + node
    long ptr;    // matrix element handles: (r + c + l) 5 + m 2 + tr 14 + op 4 + 5
};
TableLimits table_limits();

// The tail of a limit's message: " (more than <key> = <value>; raise it in
// the init file)".
std::string table_limit_note(const char *key, long value);

// Node numbers with a meaning of their own.
constexpr int GNDNODE = -1;
constexpr int NOTFOUND = -2;
constexpr int NODEUNUSED = -2;

// A stable reference to one value slot of the nodal matrix; refilling the
// matrix at a new frequency is a sequence of stores through handles.
using spa_handle = std::complex<double> *;

struct Node {
    std::string name;
    std::string label;  // "%s(%d)" of name and number, for dumps
    int ncur = 0;       // element terminals attached
};

struct Resistor {
    std::string name;
    double value = 0;   // Ohm
    int node1 = 0, node2 = 0;
    int noisy = 0;      // its thermal noise is a noise source
    int noise = 0;      // its contribution is a column of its own
    spa_handle h[5] = {};
    int param = 0;
};

struct Capacitor {
    std::string name;
    double value = 0;   // F
    int node1 = 0, node2 = 0;
    spa_handle h[5] = {};
    int param = 0;
    int model = 0;      // 0 plain, 4 the 0805 chip model
};

struct Inductor {
    std::string name;
    double value = 0;   // H
    int node1 = 0, node2 = 0;
    spa_handle h[5] = {};
    int param = 0;
};

struct MutualInductance {
    std::string name;
    double k = 0;       // coupling factor 0..1
    int coil1 = 0, coil2 = 0;  // indices into circ.llist
    spa_handle h[2] = {};
    int param = 0;
};

struct TransmissionLine {
    std::string name;
    double len = 0;     // m
    double z0 = 0;      // Ohm
    double lp = 0;      // inductance per length, z0^2 c
    double c = 0;       // F/m
    double r = 0;       // Ohm/m
    double g = 0;       // S/m
    double fg = 0;      // Hz, corner of the skin-effect factor
    int lossy = 0;
    int node1 = 0, node2 = 0, node3 = 0, node4 = 0;
    spa_handle h[14] = {};
    int param = 0;
};

// An output requested for one op-amp (differential voltage or loop gain).
struct OpOutput {
    int on = 0;
    OutputTypes t;
};

struct OpAmp {
    std::string name;
    std::string type;   // library name
    int nodep = 0, nodem = 0, nodeo = 0;

    // Model, from the op-amp library and the overrides of the op line.
    double a0 = 1.5e6;      // dc open-loop gain
    double gbw = 8e6;       // Hz
    double un = 3.2e-9;     // V/sqrt(Hz)
    double uc = 2.7;        // Hz, 1/f corner of un
    double in = 4e-13;      // A/sqrt(Hz)
    double ic = 140;        // Hz, 1/f corner of in
    double delay = 0;       // s
    double umax = 12;       // V
    double imax = 0.02;     // A
    double sr = 1e6;        // V/s
    int valsrc[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // 1 default, 2 library, 3 override
    int npole = 0, nzero = 0;
    PoleZero pole[MAXOPPZ];
    PoleZero zero[MAXOPPZ];
    int polesrc[MAXOPPZ] = {};
    int zerosrc[MAXOPPZ] = {};

    int noisy[3] = {0, 0, 0};  // 0 voltage noise, 1 current noise at +, 2 at -
    int noise[3] = {0, 0, 0};
    OpOutput opdiff;
    OpOutput opstab;
    spa_handle h[4] = {};
    int param = 0;
};

struct VoltageOutput {
    int node = 0;
    OutputTypes t;
};

struct CurrentOutput {
    int comp = 0;       // number of the current unknown
    OutputTypes t;
};

struct ZinOutput {
    int on = 0;
    OutputTypes t;
};

// The sweep (fmin, fmax, fsteps, ftype, fsource) comes from SweepRange.
struct Circuit : SweepRange {
    // Element tables.
    std::vector<Resistor> rlist;
    std::vector<Capacitor> clist;
    std::vector<Inductor> llist;
    std::vector<MutualInductance> mlist;
    std::vector<TransmissionLine> trlist;
    std::vector<OpAmp> oplist;
    int nr = 0, nc = 0, nl = 0, nm = 0, ntr = 0, nop = 0;

    std::vector<Node> nodelist;
    int nnodes = 0;
    std::vector<std::string> names;  // every node and component name given
    // The same, by the name in lower case, so that reading a large circuit
    // does not compare every new name with every earlier one
    // (circuit_names.cpp keeps them).
    std::unordered_map<std::string, int> node_index;
    std::unordered_set<std::string> name_index;

    // Input.
    int uinput = NODEUNUSED, iinput = NODEUNUSED;
    int inode = NODEUNUSED, inode2 = GNDNODE;
    double zsource = 50;
    int zdefault = 0;
    double factor = 1.0;
    int factorsign = 1;
    int factorset = 0;
    int factorpar = 0;

    // Outputs.
    std::vector<VoltageOutput> uout;
    int nuout = 0;
    std::vector<CurrentOutput> iout;
    int niout = 0;
    ZinOutput zin;
    int nopdiff = 0, nopstab = 0;
    int maxinput = 0;    // 0 none, 1 input, 2 signal at a node, 3 through a component
    int maxsignal = 0;

    // Noise.
    int nnoise = 0, nnoisy = 0, noisesum = 0;
    int noisemode = 0;   // 1 voltage at a node, 2 current through a component
    int noisenode = -2, noisecomp = -2;
    int inputnoise = 0;

    // Phase margins.
    int nmargin = 0;
    std::vector<int> marginop;
    int marginplot = 0;

    // Sensitivity.
    int sens = 0, sensallop = 0, senssameop = 0, sensrel = 0;
    int nsens = 0;

    // Fit, rewrite, vector fitting.
    int fit = 0;
    int rewrite = 0;
    std::string rwfile;  // target of the rewrite: a file name, "same" or "samebetter"
    int vfit = 0;
    int vfitmin = 1, vfitmax = 50;  // range of the vector-fitting order

    // Gnuplot terminals selected by the input (indices into in.gnuterm) and
    // their plot file names.
    int ngnuterm = 0;
    std::vector<int> gnuterm;
    std::vector<std::string> gnufile;
    std::vector<std::string> gnumfile;

    // Modes and derived quantities.
    int cmode = 0;       // 1 once a circuit element was read (root mode: root.rmode)
    int inputmode = -1;  // 1 voltage, 2 current
    int compmode = -1;   // 1 TF voltage input, 2 TF current input, 3 loop gain, 4 noise
    int nfdep = 0, ncomp = 0, nunk = 0;
    double rscale = 1, cscale = 1, lscale = 1, gscale = 1, wscale = 1;
    double ufactor = 1, ifactor = 1;
    double noisefact = 0, noiseu = 0, noisei = 0;
    int ncols = 0;
    int ntype[10] = {};
};

extern Circuit circ;

// Gives `circ` its state before any input is read.  The element tables are
// reserved to their limits, so that an element never moves once it is read:
// a fit parameter holds the address of an element's value.
void circ_init();

// Printable name of node `node`: "GND" for ground, the node's name for
// 0..nnodes-1; anything else is the fatal error "nodeprint: node undefined".
std::string nodeprint(int node);
