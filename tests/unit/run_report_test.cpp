// The run report: every section of circuit and root mode, its lines, their
// order and the conditions under which each is written.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/options.h"
#include "fit/fit_record.h"
#include "reader_harness.h"
#include "report/root_report.h"
#include "report/run_report.h"
#include "report_support.h"
#include "root/root_record.h"
#include "common/random.h"
#include "scratch_dir.h"

namespace {

// Fills the global run state (circ, root, opt and ke), either by reading input text or by setting
// fields directly, and compares what a report function writes with text worked out by hand.
// dumpinput gives the whole report; dumpio, dumpnoise, dumpfreq, dumproot and dumpfit give single
// sections of it. The state is shared by all tests, so each one resets it before filling it, and
// some reset again between cases. Inconsistent state is expected to end in a fatal error whose
// text is checked. The library below supplies the one op-amp type that the circuits use.
const char *const kLibrary =
    "name = OPX\n"
    "a0 = 1M\ngbw = 10M\nun = 1n\nuc = 1\nin = 1p\nic = 1\numax = 10\nimax = 10m\n"
    "pole = 50M\nzero = 100M 0.7\n";

// Every section of a circuit report, from an input that has each kind of
// element once or twice.  The expected lines follow the report's formats
// with the values worked out by hand.
TEST(RunReport, CircuitReportHasEverySectionInOrder)
{
    reset_run(kLibrary);
    opt.basename = "amp";
    // Both terminals are registered before the input is read, because its gnuterm lines select
    // them by name; "PNG" finds "png", so case does not matter. The file extension given as third
    // argument makes the report show file=1 and names built from opt.basename, such as amp.png;
    // x11 has none and shows file=0.
    add_terminal("png", "set terminal pngcairo\n", "png");
    add_terminal("x11", "set terminal x11\n");
    // Nodes are numbered in the order in which the lines first mention them: in, out, mid, x, y,
    // m. So y is 4 and m is 5, since the transmission line names y before the op-amp names m.
    // Ground gets no number and is not among the 6 nodes.
    ReadOutcome r = read_text(
        "r r1 1k in out\n"
        "c c1 100n out gnd\n"
        "c0805 c2 10n out mid\n"
        "l l1 1m mid gnd\n"
        "l l2 2m mid x\n"
        "m m1 0.5 l1 l2\n"
        "tr t1 1 50 100p 0 0 0 x gnd y gnd\n"
        "op op1 OPX gnd m y gbw=2M\n"
        "r r2 10k m y\n"
        "uinput in 600\n"
        "factor -2\n"
        "uoutput out:db:deg y:abs\n"
        "zin re:im\n"
        "freq log 10 100k 40\n"
        "gnuterm PNG\n"
        "gnuterm x11\n");
    ASSERT_EQ(r.fatal, "");
    // The scales come from the set-up; chosen here so that each line shows
    // a prefix.
    circ.rscale = 1000, circ.cscale = 1e-8, circ.lscale = 1e-2, circ.gscale = 1e-3;
    // The report prints this value as it stands, 1e5 as 100 kHz, with no division by 2 pi.
    circ.wscale = 1e5;

    // The comparison covers the whole text, trailing blanks included. In the op-amp block, gbw
    // carries the OVR mark because the input line's 2M replaces the library's 10M, while sr and
    // delay, which kLibrary does not give, are marked DEFAULT.
    EXPECT_EQ(written(dumpinput),
              "2 capacitors:\n"
              "  0 c1 100 nF out GND \n"
              "  1 c2 10 nF out mid C0805\n"
              "2 coils:\n"
              "  0 l1 1 mH mid GND\n"
              "  1 l2 2 mH mid x\n"
              "1 mutual inductance:\n"
              "  0 m1 500m l1 l2\n"
              "1 transmission line:\n"
              "  0 t1 len=1 m z0=50 Ohm c=100 pF/m r=0 Ohm/m g=0 S/m fg=0 Hz x GND y GND\n"
              "1 op-amp:\n"
              "  0 op1 OPX '+'=GND '-'=m 'out'=y a0=1M gbw=2 MHz*OVR*  \n"
              "       un=1 nV/sqrt(Hz) uc=1 Hz in=1 pA/sqrt(Hz) ic=1 Hz \n"
              "       umax=10 V imax=10 mA sr=1 V/us***DEFAULT   delay=0 s***DEFAULT   \n"
              "       pole at 50 MHz (real)        zero at 100 MHz (Q=0.7) \n"
              "2 resistors:\n"
              "  0 r1 1 kOhm in out\n"
              "  1 r2 10 kOhm m y\n"
              "6 nodes:\n"
              "  0 in\n  1 out\n  2 mid\n  3 x\n  4 y\n  5 m\n"
              "Logarithmic frequency scale from 10 Hz to 100 kHz in 40 steps.\n"
              "Resistor scale factor is 1 kOhm\n"
              "Capacitor scale factor is 10 nF\n"
              "Inductance scale factor is 10 mH\n"
              "Voltage scale factor is 1 V\n"
              "Current scale factor is 1 mA\n"
              "Frequency scale factor is 100 kHz\n"
              "Voltage input at node in, impedance 600 Ohm\n"
              " ** input factor -2\n"
              "OUTPUT 2 voltage outputs:\n"
              "  0 node: out dB Degrees\n"
              "  1 node: y Abs\n"
              "OUTPUT input impedance Zin: Real Imag\n"
              "2 GNUPLOT terminals:\n"
              " no.0 (kes.ini no.0) file=1  filenames='amp.png', 'amp-margin.png' \n"
              " command=set terminal pngcairo\n"
              " no.1 (kes.ini no.1) file=0 \n"
              " command=set terminal x11\n");
}

// A small circuit whose records the output tests then extend directly.
void small_circuit()
{
    // Tests that use this circuit rely on its indices: nodes in, out, o1, o2 are 0 to 3, op1 and
    // op2 are oplist[0] and [1], r1 and r2 are rlist[0] and [1]. Adding or reordering lines shifts
    // them and changes the expected texts.
    reset_run(kLibrary);
    ReadOutcome r = read_text(
        "r r1 1k in out\n"
        "r r2 2k out gnd\n"
        "op op1 OPX gnd out o1\n"
        "op op2 OPX gnd o1 o2\n"
        "uinput in\n"
        "uoutput out\n"
        "freq lin 0 1k 10\n");
    // A failed ASSERT returns from this helper only; the calling test goes on with whatever was
    // read.
    ASSERT_EQ(r.fatal, "");
}

TEST(RunReport, OneOutputOfEachCountKeepsItsSingularOrPlural)
{
    small_circuit();
    std::string io = written(dumpio);
    // The plural "outputs" after the count 1 is the text the report really writes. The input names
    // no output type, so dB and Degrees are the defaults.
    EXPECT_NE(io.find("OUTPUT 1 voltage outputs:\n  0 node: out dB Degrees\n"), std::string::npos)
        << io;
    // The 50 Ohm is the default as well, since the uinput line gives no impedance.
    EXPECT_NE(io.find("Voltage input at node in, impedance 50 Ohm\n"), std::string::npos) << io;
    EXPECT_EQ(io.find("input factor"), std::string::npos) << io;
}

TEST(RunReport, EveryFurtherOutputKind)
{
    // The fill functions are lambdas without captures, so that they convert to plain function
    // pointers; they can reach the circuit only through the globals.
    struct Case {
        const char *name;
        void (*fill)();
        const char *lines;  // what dumpio writes after the voltage outputs
    } cases[] = {
        {"current output, long component name",
         [] {
             // Component numbers run through capacitors, coils, transmission lines (two numbers
             // each), op-amps and then resistors. Here that is 0 + 0 + 0 + 2 + 1 = 3, the second
             // resistor, r2.
             circ.iout.push_back(CurrentOutput{circ.nc + circ.nl + 2 * circ.ntr + circ.nop + 1,
                                               OutputTypes{1, {OT_ABS}}});
             // The count is a field of its own beside the vector, so each case that adds an entry
             // has to set both.
             circ.niout = 1;
         },
         "OUTPUT 1 current output:\n  0 R:r2 Abs\n"},
        {"two current outputs",
         [] {
             // With no capacitors, coils or lines the sum is 0, the first op-amp. Its empty
             // OutputTypes leaves just the name on the line.
             circ.iout.push_back(CurrentOutput{circ.nc + circ.nl + 2 * circ.ntr, OutputTypes{}});
             // There are 4 components, so this is number 2, the first resistor r1.
             circ.iout.push_back(CurrentOutput{circ.ncomp - 2, OutputTypes{2, {OT_RE, OT_IM}}});
             circ.niout = 2;
         },
         "OUTPUT 2 current outputs:\n  0 OP:op1\n  1 R:r1 Real Imag\n"},
        {"maximum input", [] { circ.maxinput = 1; },
         "OUTPUT maximum input signal [absolute value]\n"},
        {"maximum signal at a node",
         [] {
             // maxinput chooses the kind of maximum and with it the meaning of maxsignal: for 2 it
             // is a node number, so 2 names o1; for 3, in the next case, it is a component number.
             circ.maxinput = 2;
             circ.maxsignal = 2;
         },
         "OUTPUT maximum signal at node o1 [absolute value]\n"},
        {"maximum current through a component, short name",
         [] {
             circ.maxinput = 3;
             // The last component, number 3, is r2. This line writes the short name, where a
             // current output would write R:r2.
             circ.maxsignal = circ.ncomp - 1;
         },
         "OUTPUT maximum current through r2 [absolute value]\n"},
        {"differential voltages of the selected op-amps on one line",
         [] {
             circ.oplist[0].opdiff = OpOutput{1, OutputTypes{1, {OT_DB}}};
             circ.oplist[1].opdiff = OpOutput{1, OutputTypes{2, {OT_DEGP, OT_DEGM}}};
             circ.nopdiff = 2;
         },
         "OUTPUT 2 op-amp differential voltages:\n  op1 dB  op2 Degrees(>0) Degrees(<0)\n"},
        {"one loop gain",
         [] {
             // op1 keeps its unselected state and must not appear in the list.
             circ.oplist[1].opstab = OpOutput{1, OutputTypes{2, {OT_DB, OT_DEG}}};
             circ.nopstab = 1;
         },
         "OUTPUT 1 op-amp stability function:\n  op2 dB Degrees\n"},
        {"phase margins",
         [] {
             // The margins are written in the order of this list, not in that of oplist, hence op2
             // before op1.
             circ.marginop = {1, 0};
             circ.nmargin = 2;
         },
         "EXTRA OUTPUT 2 op-amp phase margins:\n  op2  op1\n"},
        {"noise voltage with sources, sum and input reference",
         [] {
             circ.noisemode = 1;
             circ.noisenode = 0;
             circ.rlist[1].noise = circ.rlist[1].noisy = 1;
             circ.oplist[0].noise[0] = circ.oplist[0].noisy[0] = 1;
             circ.oplist[1].noise[2] = circ.oplist[1].noisy[2] = 1;
             circ.noisesum = 1;
             circ.inputnoise = 1;
             // The count takes in r2, op1(0), op2(2) and the sum; the reference to the input is a
             // property of these outputs and adds nothing to it.
             circ.nnoise = 4;
         },
         "OUTPUT 4 noise voltages caused by:\nr2 op1(0) op2(2) sum \n"
         " Noise is REFERRED TO THE INPUT.\n"},
        {"noise current, the sum alone",
         [] {
             circ.noisemode = 2;
             circ.noisecomp = 0;
             circ.noisesum = 1;
             circ.nnoise = 1;
         },
         "OUTPUT 1 noise current caused by:\nsum \n"},
        {"pdel and gdel names", [] { circ.uout[0].t = OutputTypes{2, {OT_PDEL, OT_GDEL}}; },
         ""},
    };
    // The circuit is built anew for each case, as the fields set by one fill would otherwise show
    // up in the next case's output.
    for (const Case &c : cases) {
        small_circuit();
        c.fill();
        std::string io = written(dumpio);
        const std::string head = "Voltage input at node in, impedance 50 Ohm\nOUTPUT 1 voltage outputs:\n";
        ASSERT_EQ(io.substr(0, head.size()), head) << c.name;
        // Skips the line of the one voltage output, so that only what follows it is compared with
        // the case's lines.
        const size_t after = io.find('\n', head.size()) + 1;
        EXPECT_EQ(io.substr(after), c.lines) << c.name;
        // The last case changes the voltage output line itself, which the common comparison skips.
        // It is picked out by its name, so renaming the case in the table alone would silently
        // drop this check.
        if (std::string(c.name) == "pdel and gdel names") {
            EXPECT_EQ(io.substr(head.size()), "  0 node: out phase delay group delay\n");
        }
    }
}

TEST(RunReport, InputKindsAndFactor)
{
    // Each input is appended to two resistor lines that define the nodes in and out. A factor of 1
    // changes nothing and gets no line, but -1 does, because it inverts the sign.
    struct Case {
        const char *input;
        const char *line;
    } cases[] = {
        {"uinput in 1k\n", "Voltage input at node in, impedance 1 kOhm\n"},
        {"uinput in out 10\n", "Floating voltage input between nodes in and out, impedance 10 Ohm\n"},
        {"iinput out 1M\n", "Current input into node out, impedance 1 MOhm\n"},
        {"uinput in\nfactor 1\n", "Voltage input at node in, impedance 50 Ohm\n"},
        {"uinput in\nfactor -1\n",
         "Voltage input at node in, impedance 50 Ohm\n ** input factor -1\n"},
        {"uinput in\nfactor 2.5\n",
         "Voltage input at node in, impedance 50 Ohm\n ** input factor 2.5\n"},
    };
    for (const Case &c : cases) {
        reset_run();
        ReadOutcome r = read_text(std::string("r r1 1k in out\nr r2 1k out gnd\n") + c.input);
        ASSERT_EQ(r.fatal, "") << c.input;
        // No output is requested, so the input lines must be the entire text.
        EXPECT_EQ(written(dumpio), c.line) << c.input;
    }
}

TEST(RunReport, NoiseSectionNamesTheNoisySourcesAndTheReference)
{
    small_circuit();
    EXPECT_EQ(written(dumpnoise), "");  // no noise requested

    circ.noisemode = 1;
    circ.noisenode = 1;
    // r1 gets noisy without noise and is still listed below: this section goes by noisy.
    circ.rlist[0].noisy = 1;
    circ.rlist[1].noisy = circ.rlist[1].noise = 1;
    circ.oplist[1].noisy[0] = circ.oplist[1].noisy[1] = circ.oplist[1].noisy[2] = 1;
    circ.nnoise = 1;
    // Two resistors and the three sources of op2 make 5. The indices 0, 1 and 2 appear here as U,
    // I+ and I-, whereas dumpio writes the bare number.
    circ.nnoisy = 5;
    EXPECT_EQ(written(dumpnoise),
              "Noise is computed at node out for (nnoise=1, nnoisy=5) :\n"
              "  r1 r2 op2(U) op2(I+) op2(I-) \n");

    circ.inputnoise = 1;
    EXPECT_EQ(written(dumpnoise),
              "Noise is computed at node out for (nnoise=1, nnoisy=5) :\n"
              "  r1 r2 op2(U) op2(I+) op2(I-) \n"
              "Noise is INPUT-REFERRED to voltage input at node in.\n");

    // Through a component: its long name; the fit's noise objectives alone
    // also ask for the section.
    circ.inputnoise = 0;
    circ.nnoise = 0;
    ke.minnoise = 1;
    // Asks for the input reference in place of circ.inputnoise, which was just cleared.
    ke.mininputnoise = 1;
    circ.noisemode = 2;
    circ.noisecomp = 0;  // op1's output current
    // With the voltage input unused the reference line speaks of a current input instead. The node
    // name in the text stays "in", so it does not come from uinput.
    circ.uinput = NODEUNUSED;
    EXPECT_EQ(written(dumpnoise),
              "Noise is computed through component OP:op1 for (nnoise=0, nnoisy=5) :\n"
              "  r1 r2 op2(U) op2(I+) op2(I-) \n"
              "Noise is INPUT-REFERRED to current input at node in.\n");
}

TEST(RunReport, FrequencyAxisLines)
{
    reset_run();
    circ.cmode = 0;
    root.rmode = 1;
    // ftype still has its reset value here, which stands for no frequency axis; 1 below selects
    // the linear and 2 the logarithmic scale.
    EXPECT_EQ(written(dumpfreq), "WARNING : No frequency given\n");
    circ.ftype = 1, circ.fmin = 0, circ.fmax = 2.5e3, circ.fsteps = 5;
    EXPECT_EQ(written(dumpfreq), "Linear frequency scale from 0 Hz to 2.5 kHz in 5 steps.\n");
    // The values are reported as they are, even 0 steps; dumpfreq does not judge them.
    circ.ftype = 2, circ.fmin = 1e-3, circ.fmax = 1e9, circ.fsteps = 0;
    EXPECT_EQ(written(dumpfreq), "Logarithmic frequency scale from 1 mHz to 1 GHz in 0 steps.\n");
}

TEST(RunReport, InternalInconsistenciesAreFatal)
{
    small_circuit();
    // The circuit has nodes 0 to 3, so nnodes, 4, is the first number past the end.
    EXPECT_EQ(fatal_text([] { nodeprint(circ.nnodes); }), "nodeprint: node undefined");
    EXPECT_EQ(fatal_text([] { nodeprint(-2); }), "nodeprint: node undefined");
    // Ground has no entry in the node list but is still a valid argument, unlike the two numbers
    // above.
    EXPECT_EQ(nodeprint(GNDNODE), "GND");
    circ.uout[0].t = OutputTypes{1, {10}};
    EXPECT_EQ(fatal_text([] { written(dumpio); }), "otypename");
    // The circuit is rebuilt because the invalid output type set above would otherwise stop dumpio
    // before it reached the next fault.
    small_circuit();
    circ.maxinput = 4;
    EXPECT_EQ(fatal_text([] { written(dumpio); }), "dumpio: circ.maxinput");
    small_circuit();
    // Without a noise output dumpnoise writes nothing and would never look at noisemode, so one is
    // counted here.
    circ.nnoise = 1;
    circ.noisemode = 3;
    EXPECT_EQ(fatal_text([] { written(dumpio); }), "noisemode");
    EXPECT_EQ(fatal_text([] { written(dumpnoise); }), "noisemode");
    reset_run();
    root.rmode = 3;
    EXPECT_EQ(fatal_text([] { written(dumproot); }), "dumproot");
    root.rmode = 1;
    root.npole = 1;
    // A pole or zero is of kind 1, real, or 2, a complex pair; 3 here and 0 below lie just outside
    // on either side.
    root.pole[0].d = 3;
    EXPECT_EQ(fatal_text([] { written(dumproot); }), "dumproot: pole type");
    // The bad pole has to go first, or its error would come up again in place of the one for the
    // zero.
    root.npole = 0;
    root.nzero = 1;
    root.zero[0].d = 0;
    EXPECT_EQ(fatal_text([] { written(dumproot); }), "dumproot: zero type");
}

TEST(RunReport, InputWithoutCircuitOrFunctionGivesAnEmptyReport)
{
    // After a reset neither mode is selected, so not even the warning about a missing frequency is
    // written.
    reset_run();
    EXPECT_EQ(written(dumpinput), "");
}

// One real pole at 1 kHz: the s-plane root at -2 pi 1000 rad/s, the
// denominator 1 + s/(2 pi 1000), and the numerator without its dc gain
// 1 - (1 + s/(2 pi 1000)) = -s/(2 pi 1000).
TEST(RootReport, OneRealPole)
{
    reset_run();
    root.rmode = 1;
    // Root mode has no frequency axis of its own; it uses the fields of circ.
    circ.ftype = 2, circ.fmin = 10, circ.fmax = 1e5, circ.fsteps = 40;
    root.npole = 1;
    // The members used here are the kind, the frequency in Hz, Q (0 for a real pole, which has
    // none) and, last, the sign of the frequency.
    root.pole[0] = PoleZero{1, 1000, 0, 0, 1};
    const std::string want =
        "*** ROOT MODE ***\n"
        "Output is: dB Degrees\n"
        "1 pole:\n"
        "  pole0 real pole at f=1 kHz\n"
        "  pole0 real pole at omega=-6283.185307179586\n"
        "   Product of 'zero'es: numerator polynomial degree 0:\n"
        "      a0                              1\n"
        "   Product of 'pole's: denominator polynomial degree 1:\n"
        "      b0                              1\n"
        "      b1      0.00015915494309189533577\n"
        "   numerator polynomial with dc gain removed degree 1:\n"
        "      a'0                              0\n"
        "      a'1     -0.00015915494309189533577\n"
        "Logarithmic frequency scale from 10 Hz to 100 kHz in 40 steps.\n";
    const std::string got = written(dumpinput);
    // The coefficients are printed with 20 digits, more than a double holds, so the last ones
    // depend on rounding; the texts are therefore compared with a tolerance.
    EXPECT_TRUE(same_text_near(want, got, 1e-18)) << got;
}

// A right-half-plane pole (given with a negative frequency) and a pair:
// w0 = -2 pi sign f, the pair at w0/(2Q) +- j sqrt(w0^2 - (w0/(2Q))^2).
// For Q = 1/sqrt(2) both parts are w0/sqrt(2) = -4442.882938158366.
TEST(RootReport, SignedFrequenciesAndComplexPairs)
{
    reset_run();
    root.rmode = 1;
    root.npole = 2;
    // The sign -1 shows as f=-1 kHz and turns the root into +6283.19 rad/s, in the right
    // half-plane.
    root.pole[0] = PoleZero{1, 1000, 0, 0, -1};
    root.pole[1] = PoleZero{2, 1000, 1 / std::sqrt(2.0), 0, 1};
    root.nzero = 2;
    root.zero[0] = PoleZero{1, 50, 0, 0, 1};
    root.zero[1] = PoleZero{1, 70, 0, 0, 1};
    const std::string got = written(dumproot);
    const std::string want =
        "2 poles:\n"
        "  pole0 real pole at f=-1 kHz\n"
        "  pole1 complex pole pair at f=1 kHz Q=0.707107\n"
        "2 zeroes:\n"
        "  zero0 real zero at f=50 Hz\n"
        "  zero1 real zero at f=70 Hz\n"
        "  pole0 real pole at omega=6283.185307179586\n"
        "  pole1 complex pole at omega=-4442.882938158366 + i* 4442.882938158366\n"
        "  pole1 complex pole at omega=-4442.882938158366 + i* -4442.882938158366\n"
        "  zero0 real zero at omega=-314.1592653589793\n"
        "  zero1 real zero at omega=-439.8229715025711\n";
    // Cuts out the part from the list of poles up to the first polynomial. All frequencies come
    // first, poles before zeros, then all roots in the same order.
    const size_t from = got.find("2 poles:");
    const size_t to = got.find("   Product");
    ASSERT_NE(from, std::string::npos) << got;
    EXPECT_TRUE(same_text_near(want, got.substr(from, to - from), 1e-14)) << got;
}

// A pair with Q below 1/2 has two real roots, -2 pi f (1/(2Q) -+
// sqrt(1/(4Q^2) - 1)); for Q = 1/4 that is -2 pi f (2 -+ sqrt(3)).
TEST(RootReport, PairWithSmallQIsWrittenAsItsTwoRealRoots)
{
    reset_run();
    root.rmode = 1;
    root.npole = 1;
    root.pole[0] = PoleZero{2, 1000, 0.25, 0, 1};
    const std::string got = written(dumproot);
    const double w = 6283.185307179586;
    // The roots are about -1683.6 and -23449.2 rad/s. The report keeps the complex form for them,
    // and since the second one's imaginary part is the negated first, it prints as -0.
    const std::string want = strf("  pole0 complex pole at omega=%.16g + i* 0\n"
                                  "  pole0 complex pole at omega=%.16g + i* -0\n",
                                  -w * (2 - std::sqrt(3.0)), -w * (2 + std::sqrt(3.0)));
    const size_t from = got.find("  pole0 complex pole at");
    ASSERT_NE(from, std::string::npos) << got;
    EXPECT_TRUE(same_text_near(want, got.substr(from, want.size()), 1e-14)) << got;
    // The formula for a complex pair would take the square root of w0^2 - (2 w0)^2 = -3 w0^2 here,
    // which is not a number.
    EXPECT_EQ(got.find("nan"), std::string::npos) << got;
}

// A first-order digital filter (a0 + a1 z^-1) / (1 + b1 z^-1) with a =
// (0.5, 0.5) and b1 = -0.2: the coefficients as given, b0 marked, the note
// on the feedback sign, and a - K b with K = a0/b0 = 0.5: (0, 0.6).
TEST(RootReport, DigitalFilterCoefficients)
{
    reset_run();
    root.rmode = 2;
    root.fsamp = 48000;
    // na and nb count coefficients, one more than the degree that the polynomial headings show.
    root.na = 2;
    root.a[0] = root.a[1] = 0.5;
    root.nb = 2;
    root.b[0] = 1;
    root.b[1] = -0.2;
    root.ot = RootOutputTypes{1, 1, {OT_ABS}};
    const std::string want =
        "*** IIR MODE (Calculating recursive digital filter) ***\n"
        " sampling frequency = 48 kHz\n"
        "Output is: Abs\n"
        "2 numerator coefficients:\n"
        "  a[0] = 500.0000000000m\n"
        "  a[1] = 500.0000000000m\n"
        "2 denominator coefficients:\n"
        "  b[0] = 1.0000000000 fixed at 1 for IIR filter\n"
        "  b[1] = -200.0000000000m\n"
        " NOTE: these are denominator coefficients, invert in feedback adder\n"
        // (0.5 + 0.5) / (1 - 0.2)
        "dc gain H(z=1) = 1.25\n"
        "   Product of 'zero'es: numerator polynomial degree 1:\n"
        "      a0                            0.5\n"
        "      a1                            0.5\n"
        "   Product of 'pole's: denominator polynomial degree 1:\n"
        "      b0                              1\n"
        "      b1                           -0.2\n"
        "   numerator polynomial minus a0/b0 times the denominator degree 1:\n"
        "      a'0                              0\n"
        "      a'1                            0.6\n";
    // -0.2 is a double: its 20 digits show its binary rounding.
    EXPECT_TRUE(same_text_near(want, written(dumproot), 1e-15)) << written(dumproot);

    // An integrator, 1 / (1 - z^-1), has no finite gain at 0 Hz; with a
    // factor -2 the gain of 0.25 / (1 - 0.5 z^-1 - 0.25 z^-2) is -2.
    root.b[1] = -1;
    // At z=1 the denominator is 1 - 1 = 0, and the report has to say so instead of printing a
    // quotient.
    EXPECT_NE(written(dumproot).find("\ndc gain H(z=1) is infinite: the denominator is 0 at "
                                     "z=1\n"),
              std::string::npos)
        << written(dumproot);
    // With na = 1 the old a[1] no longer counts. The gain is 0.25 / (1 - 0.5 - 0.25) = 1, times
    // the factor 2 and its sign -1.
    root.na = 1;
    root.a[0] = 0.25;
    root.nb = 3;
    root.b[1] = -0.5;
    root.b[2] = -0.25;
    root.factor = 2;
    root.factorsign = -1;
    EXPECT_NE(written(dumproot).find("\ndc gain H(z=1) = -2\n"), std::string::npos)
        << written(dumproot);
}

// Delay, factor and frequency factor are written only when they change
// something; the factor with its sign multiplies the numerator.  A
// numerator without constant term has no dc gain to remove.
TEST(RootReport, DelayAndFactors)
{
    reset_run();
    root.rmode = 1;
    root.delay = 1e-6;
    root.factor = 2;
    root.factorsign = -1;
    root.ffactor = 3;
    root.na = 2;
    root.a[0] = 0;
    root.a[1] = 1;
    const std::string got = written(dumproot);
    EXPECT_NE(got.find("delay time 1 us\noverall factor -2\nfrequency factor 3\n"), std::string::npos)
        << got;
    // The constant term is 0 times -2, which in floating point is a negative zero and prints as
    // -0.
    EXPECT_NE(got.find("   Product of 'zero'es: numerator polynomial degree 1:\n"
                       "      a0                             -0\n"
                       "      a1                             -2\n"),
              std::string::npos)
        << got;
    EXPECT_EQ(got.find("dc gain removed"), std::string::npos) << got;

    reset_run();
    root.rmode = 1;
    // The values left by a reset, with no delay and neutral factors, must produce none of the
    // three lines.
    const std::string plain = written(dumproot);
    EXPECT_EQ(plain.find("delay"), std::string::npos);
    EXPECT_EQ(plain.find("factor"), std::string::npos);
    EXPECT_EQ(plain.find("pole:"), std::string::npos);  // no headers without poles or zeros
    EXPECT_EQ(plain.find("zeroes:"), std::string::npos);
}

}  // namespace

namespace {

// The fit section: seed, data file, parameters with their dependents, and
// every design objective, with the values worked out by hand.
TEST(RunReport, FitSectionListsDataParametersAndObjectives)
{
    ScratchDir dir;
    // The frequencies are out of order on purpose for the noise table below, which lists them
    // ascending. The first line has no fourth column and still counts as a point.
    const std::string data = dir.write("d.txt", "100 0 0\n300 -2 -20 0.5\n200 -1 -10 0.5\n400 -3 -30 1\n");
    reset_run(kLibrary);
    // A dependent parameter belongs to the param line before it. r3 follows r1 whatever its own
    // 500 Ohm; the constant for r4 is the product of the starting values, 2k * 1k = 2M.
    ReadOutcome r = read_text(
        "r r1 1k in out\nr r2 2k out gnd\nr r3 500 out gnd\nr r4 1k o2 gnd\n"
        "op op1 OPX gnd out o1\nop op2 OPX gnd o1 o2\n"
        "uinput in\nuoutput out\nfreq lin 0 1k 10\n"
        "minsignal r2 100 1k 2\nminnoise out 150 350 1u\nminmargin op1 45\n"
        "param r1 100 10k\nsparam r3\nparam r2 1 1M lin\nrparam r4\n"
        "fit " + data + " dbdeg sdev\n");
    ASSERT_EQ(r.fatal, "");
    // The first line of the section prints the seed, so it is fixed before writing.
    frandseed(1234);
    // Of the sorted data points 100, 200, 300 and 400 Hz, numbers 1 and 2 lie within 150 to 350
    // Hz. Each stands for 100 Hz, together the full 200 Hz of the range.
    EXPECT_EQ(written(dumpfit),
              "random seed=1234\n"
              "FITTING: Data File " + data + "\n"
              " Data Type: dBDeg Weighting: Standard Deviation\n"
              " 4 data points were read from file '" + data + "'\n"
              "2 parameters:\n"
              " 0 r1 min=100 max=10k start=1k\n"
              "   dependent identical parameter r3 = r1\n"
              " 1 r2 min=1 max=1M start=2k LINEAR\n"
              "   dependent reverse proportional parameter r4 = 2M / r2\n"
              "Additional constraint ('minsignal'):\n"
              "  maxsignal > 2 for 100 Hz <= f <= 1 kHz\n"
              " through component r2\n"
              "Additional noise optimization ('minnoise') at node out, value 1 uV:\n"
              "   for 150 Hz <= f <= 350 Hz\n"
              " index        frequency      bandwidth\n"
              "     1           200 Hz           100 Hz\n"
              "     2           300 Hz           100 Hz\n"
              "Additional constraint 1 op-amp phase margin:\n"
              "  op1  Minimum Value 45 degrees, multiple crossings not allowed\n");

    // One parameter, a proportional dependent, mininput, no other objective;
    // the section stands between the outputs and the terminals.
    reset_run(kLibrary);
    // The factor of the proportional dependent is the 3 from its line, not the ratio 2k / 1k = 2
    // of the starting values. With these data types the same file counts as 3 points.
    r = read_text("r r1 1k in out\nr r2 2k out gnd\nuinput in\nuoutput out\n"
                  "mininput 10 20k 3m\nparam r1 100 10k\npparam r2 3\n"
                  "fit " + data + " reim rel\n");
    ASSERT_EQ(r.fatal, "");
    frandseed(7);
    const std::string fit = written(dumpfit);
    EXPECT_EQ(fit,
              "random seed=7\n"
              "FITTING: Data File " + data + "\n"
              " Data Type: ReIm Weighting: Relative\n"
              " 3 data points were read from file '" + data + "'\n"
              "1 parameter:\n"
              " 0 r1 min=100 max=10k start=1k\n"
              "   dependent proportional parameter r2 = 3 * r1\n"
              "Additional constraint ('mininput'):\n"
              "  maxinput > 3m for 10 Hz <= f <= 20 kHz\n");
    const std::string all = written(dumpinput);
    const size_t at = all.find(fit);
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(all.find("OUTPUT 1 voltage outputs"), at);
    // Position 1 means that exactly one character, the digit of the terminal count, stands between
    // the end of the fit section and this heading; the count itself is left open.
    EXPECT_EQ(all.substr(at + fit.size()).find(" GNUPLOT terminals:\n"), 1u);

    // Without a fit there is no section.
    circ.fit = 0;
    // The parameters and the objective of the last input are still there; clearing circ.fit alone
    // silences the section.
    EXPECT_EQ(written(dumpfit), "");
}

}  // namespace
