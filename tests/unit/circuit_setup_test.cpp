/*
 * Runs scale and setup_count on small circuits and checks the scale factors, the chosen mode, the
 * column counts, the noise factors and the messages. A test starts with start or rc_circuit, which
 * reset the shared records, then adds components, input, sweep and outputs, and calls the set-up
 * last. Many cases set fields and counts of circ, ke or in by hand to reach one state, so a record
 * and its count have to be changed together unless the mismatch is the point. Warnings are read
 * through a WarningCapture made before the set-up, and fatal errors through fatal_text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "circuit/circuit_setup.h"
#include "circuit_fixture.h"
#include "common/options.h"
#include "common/settings.h"
#include "common/version.h"
#include "fit/fit_record.h"
#include "run/run.h"
#include "run/setup_count.h"

using namespace fixture;

namespace {

// A complete small circuit: voltage input at in, 1 kOhm to out, 1 nF to
// ground, log sweep, no outputs yet.
void rc_circuit()
{
    start();
    // Giving the impedance keeps zdefault at 0. Otherwise the warning about the 50 Ohm default
    // would spoil the tests that compare the whole warning text.
    uinput("in", 600);
    r("r1", 1e3, "in", "out");
    c("c1", 1e-9, "out", "gnd");
    freq(2, 10, 1e6, 10);
}

}  // namespace

TEST(Scale, GeometricMeansOfTheTypicalValuesOrDefaults)
{
    struct Case {
        const char *name;
        std::vector<double> rs, cs;
        double rscale, cscale;
    };
    // The mean takes only values strictly inside the limits: 10 Ohm and 1 kOhm give sqrt(10 *
    // 1000) = 100. When no value is left, the defaults 1000 and 1e-6 apply.
    const Case cases[] = {
        {"10 Ohm and 1 kOhm", {10, 1e3}, {1e-9}, 100, 1e-9},
        {"only values outside (1, 1e7)", {0.5, 1e8}, {}, 1000, 1e-6},
        {"limits themselves are excluded", {1, 1e7}, {1e-12, 1e-3}, 1000, 1e-6},
        {"capacitors 1 nF and 100 nF", {}, {1e-9, 1e-7}, 1000, 1e-8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        int i = 0;
        for (double v : c.rs)
            r("r" + std::to_string(i++), v, "a", "b");
        // The loop variable c hides the helper of the same name, hence the fixture:: in the body.
        for (double v : c.cs)
            fixture::c("c" + std::to_string(i++), v, "a", "b");
        scale();
        // Comparing the ratio with 1 makes the tolerance relative; an absolute 1e-14 would mean
        // something different for 1e-9 than for 1000.
        EXPECT_NEAR(circ.rscale / c.rscale, 1, 1e-14);
        EXPECT_NEAR(circ.cscale / c.cscale, 1, 1e-14);
        // The other scales follow from these two. For 100 and 1e-9, lscale is 100 * 100 * 1e-9 =
        // 1e-5 and wscale is 1 / (100 * 1e-9) = 1e7.
        EXPECT_NEAR(circ.lscale / (c.rscale * c.rscale * c.cscale), 1, 1e-14);
        EXPECT_NEAR(circ.gscale * c.rscale, 1, 1e-14);
        EXPECT_NEAR(circ.wscale * c.rscale * c.cscale, 1, 1e-14);
    }
}

TEST(Scale, CircuitWithoutCapacitorsHasWscaleThousand)
{
    start();
    r("r1", 1e3, "a", "b");
    scale();
    EXPECT_DOUBLE_EQ(circ.cscale, 1e-6);
    // With the default cscale this is 1 / (1e3 * 1e-6) = 1000.
    EXPECT_NEAR(circ.wscale, 1000, 1e-9);
}

TEST(SetupCount, ModeErrorsOfTheInput)
{
    // change is a plain function pointer, so the lambdas can capture nothing and act on the global
    // records alone.
    struct Case {
        const char *name;
        void (*change)();
        std::string error;
    };
    const Case cases[] = {
        {"voltage output and loop gain",
         [] {
             uout("out", {OT_DB});
             circ.nopstab = 1;
         },
         "modes TF and OPSTAB not allowed together"},
        {"input impedance and noise",
         [] {
             zin({OT_ABS});
             // noisy makes the resistor a noise source, while noise asks for a column of its own.
             circ.rlist[0].noise = circ.rlist[0].noisy = 1;
             circ.noisemode = 1;
             circ.noisenode = nodenr1("out");
         },
         "mode NOISE only alone"},
        {"no output", [] {}, "no output mode"},
        {"no input",
         [] {
             // The uinput helper set both fields, so both are cleared to leave the circuit without
             // an input.
             circ.uinput = circ.inode = NODEUNUSED;
             uout("out", {OT_DB});
         },
         "either 'uinput' or 'iinput' must be given"},
        {"no sweep",
         [] {
             circ.ftype = -1;
             uout("out", {OT_DB});
         },
         "missing 'freq' instruction"},
        {"logarithmic sweep from 0 Hz",
         [] {
             // Only fmin changes; the 1e+06 Hz in the message is the fmax of rc_circuit.
             circ.fmin = 0;
             uout("out", {OT_DB});
         },
         "freq log: a logarithmic sweep needs frequencies above 0 Hz (fmin = 0 Hz, fmax = 1e+06 Hz)"},
        {"noise output without a noisy source",
         [] {
             // A column is requested, but noisy stays 0, so there is no source to compute it from.
             circ.rlist[0].noise = 1;
             circ.noisemode = 1;
             circ.noisenode = nodenr1("out");
         },
         "No noisy components! (Try 'noisy all')"},
        {"noise demand without a noisy source",
         [] {
             uout("out", {OT_DB});
             // The circuit lacks noisy sources here too, but a demand of the fit gets a message
             // that names the demand.
             ke.minnoise = 1;
             circ.noisemode = 1;
             circ.noisenode = nodenr1("out");
         },
         "'minnoise' needs noisy components: name them with 'noisy' (for example 'noisy all') "
         "before the 'fit' line"},
        {"input noise demand without a noisy source",
         [] {
             uout("out", {OT_DB});
             // With both demands set, the message names 'mininputnoise', the more specific one.
             ke.minnoise = ke.mininputnoise = 1;
             circ.noisemode = 1;
             circ.noisenode = nodenr1("out");
         },
         "'mininputnoise' needs noisy components: name them with 'noisy' (for example "
         "'noisy all') before the 'fit' line"},
        {"two group delays",
         [] {
             uout("out", {OT_GDEL});
             uout("in", {OT_GDEL});
         },
         "only one group delay supported at this time."},
        {"six output types",
         [] {
             uout("out", {OT_DB});
             // The types helper stops filling at MAXOTYPE, so the count is raised directly to get
             // past the limit.
             circ.uout[0].t.notype = 6;
         },
         "circ.uout[i].notype"},
        {"unknown type code",
         [] {
             uout("out", {OT_DB});
             circ.uout[0].t.otype[0] = 10;
         },
         "circ.uout[i].otype[k]"},
        {"current output and loop gain",
         [] {
             CurrentOutput o;
             o.comp = 0;
             o.t = types({OT_DB});
             circ.iout.push_back(o);
             circ.niout = 1;
             circ.nopstab = 1;
         },
         "modes TF and OPSTAB not allowed together"},
        {"maximum input and loop gain",
         [] {
             // maxinput counts as a transfer function by itself, with no output list needed.
             circ.maxinput = 1;
             circ.nopstab = 1;
         },
         "modes TF and OPSTAB not allowed together"},
        {"differential voltage and noise",
         [] {
             // The circuit has no op-amp; the count alone is enough to select the transfer
             // function mode.
             circ.nopdiff = 1;
             circ.rlist[0].noise = circ.rlist[0].noisy = 1;
             circ.noisemode = 1;
             circ.noisenode = nodenr1("out");
         },
         "mode NOISE only alone"},
        {"loop gain and noise",
         [] {
             circ.nopstab = 1;
             // The sum is a noise output too, so it clashes with loop gain although no single
             // source has a column.
             circ.noisesum = 1;
             circ.rlist[0].noisy = 1;
             circ.noisemode = 1;
             circ.noisenode = nodenr1("out");
         },
         "mode NOISE only alone"},
        {"noise target without any column",
         [] {
             // There is a source and a target, but neither noise nor noisesum is set, so no column
             // would result.
             circ.rlist[0].noisy = 1;
             circ.noisemode = 1;
             circ.noisenode = nodenr1("out");
         },
         "noise: no noise output requested (name the noise sources, or 'sum', after the noise "
         "target)"},
        {"input-referred noise of a floating input",
         [] {
             // Moving the second input node from ground to "ref" makes the input floating; r9 then
             // connects "ref" to ground.
             circ.inode2 = nodenr2("ref");
             r("r9", 1e3, "ref", "gnd");
             circ.rlist[0].noise = circ.rlist[0].noisy = 1;
             circ.noisemode = 1;
             circ.noisenode = nodenr1("out");
             circ.inputnoise = 1;
         },
         std::string("input-referred noise for floating voltage input currently not supported.\n"
                     "Please ask ") + kContact + " if you need it."},
        {"neither circuit nor root mode",
         [] {
             uout("out", {OT_DB});
             // Undoes the cmode = 1 that start sets.
             circ.cmode = 0;
         },
         "the input describes neither a circuit nor a transfer function"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The circuit is rebuilt for each case, so a change cannot leak into the next one.
        rc_circuit();
        c.change();
        EXPECT_EQ(fatal_text([] { setup_count(); }), c.error);
    }
}

TEST(SetupCount, TransferFunctionModeFollowsTheInput)
{
    rc_circuit();
    uout("out", {OT_DB, OT_DEG, OT_RE, OT_IM, OT_ABS});
    zin({OT_RE});
    setup_count();
    EXPECT_EQ(circ.inputmode, 1);
    EXPECT_EQ(circ.compmode, 1);
    // One column exists even without any output type; the five types of the voltage and the one of
    // zin are added to it.
    EXPECT_EQ(circ.ncols, 1 + 5 + 1);
    // The types are counted over all outputs: one OT_RE comes from the voltage, the other from
    // zin.
    EXPECT_EQ(circ.ntype[OT_RE], 2);
    EXPECT_EQ(circ.ntype[OT_DB], 1);
    EXPECT_EQ(circ.ufactor, 1);
    // With a voltage input, voltages need no factor and currents are scaled by gscale, here 1 / 1
    // kOhm = 1e-3.
    EXPECT_DOUBLE_EQ(circ.ifactor, circ.gscale);
    // Two components, two nodes and the input current.
    EXPECT_EQ(circ.nunk, 2 + 2 + 1);

    start();
    iinput("in");
    r("r1", 1e3, "in", "gnd");
    freq(1, 1, 2, 1);
    uout("in", {OT_ABS});
    setup_count();
    EXPECT_EQ(circ.inputmode, 2);
    EXPECT_EQ(circ.compmode, 2);
    // A current input turns the factors round: currents need none, and voltages are multiplied by
    // 1 / gscale = 1000.
    EXPECT_DOUBLE_EQ(circ.ufactor, 1 / circ.gscale);
    EXPECT_EQ(circ.ifactor, 1);
}

TEST(SetupCount, NoiseAloneIsModeFourAndWarnsAboutTheDefaultSourceImpedance)
{
    start();
    // No impedance is given, so the helper sets 50 Ohm and zdefault, which triggers the warning
    // checked below.
    uinput("in");
    r("r1", 1e3, "in", "out");
    r("r2", 1e3, "out", "gnd");
    freq(2, 10, 1e3, 2);
    circ.rlist[0].noisy = circ.rlist[1].noisy = 1;
    circ.rlist[0].noise = 1;
    circ.noisesum = 1;
    circ.noisemode = 1;
    circ.noisenode = nodenr1("out");
    WarningCapture w;
    setup_count();
    EXPECT_EQ(circ.compmode, 4);
    // Both resistors are sources, but only r1 has a column; the sum is the second, and ncols is 1
    // + 2 = 3.
    EXPECT_EQ(circ.nnoise, 2);
    EXPECT_EQ(circ.nnoisy, 2);
    EXPECT_EQ(circ.ncols, 3);
    EXPECT_NE(w.text().find("#** The input impedance was not specified and set to 50 Ohm. "
                            "Make sure this is what you want.\n"),
              std::string::npos)
        << w.text();
    // Noise voltage at a node: 4kT at the temperature of the settings.
    EXPECT_DOUBLE_EQ(circ.noisefact, 5.52264e-23 * (273.16 + in.temperature));
    EXPECT_EQ(circ.noiseu, 1);
}

TEST(SetupCount, OpampInputAtGroundHasNoCurrentNoise)
{
    start();
    uinput("in", 1e3);
    r("r1", 1e3, "in", "m");
    r("r2", 1e4, "m", "out");
    op("op1", 1e5, 1e6, "gnd", "m", "out");
    freq(2, 10, 1e3, 2);
    // A reference to the record in the table, so it shows the flags as setup_count leaves them.
    OpAmp &o = circ.oplist[0];
    for (int j = 0; j < 3; j++)
        o.noisy[j] = o.noise[j] = 1;
    circ.noisemode = 1;
    circ.noisenode = nodenr1("out");
    setup_count();
    // Entry 1 belongs to the input that is tied to ground. Both of its flags are cleared, so two
    // of the three sources remain in either count.
    EXPECT_EQ(o.noisy[1], 0);
    EXPECT_EQ(o.noise[1], 0);
    EXPECT_EQ(circ.nnoisy, 2);
    EXPECT_EQ(circ.nnoise, 2);
}

TEST(SetupCount, WarningsOnOutputTypes)
{
    struct Case {
        const char *name;
        std::vector<int> types;
        const char *warning;  // "" for none
    };
    // The case with five types repeats OT_DEG, which is accepted without a warning.
    const Case cases[] = {
        {"no type", {}, "WARNING: uoutput: No output type specified"},
        {"dB with abs", {OT_DB, OT_ABS}, "Plot of 'dB' together with 'Re', 'Im' or 'Abs' not recommended"},
        {"dB with gdel", {OT_DB, OT_GDEL}, "Plot of 'dB' together with 'gdel' or 'pdel' not recommended"},
        {"pdel", {OT_PDEL}, "*** phase delay not debugged, needs proper sign and phasetracking"},
        {"five types", {OT_DB, OT_DEG, OT_DEGP, OT_DEGM, OT_DEG}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rc_circuit();
        // The helper takes an initializer list, which cannot be made from the vector of the case,
        // so the output starts empty and the types are appended.
        uout("out", {});
        for (int t : c.types)
            circ.uout[0].t.otype[circ.uout[0].t.notype++] = t;
        WarningCapture w;
        setup_count();
        // Where no warning is expected the whole text must be empty, not just free of one message.
        if (*c.warning)
            EXPECT_NE(w.text().find(std::string("#** ") + c.warning + "\n"), std::string::npos)
                << w.text();
        else
            EXPECT_EQ(w.text(), "");
        EXPECT_EQ(circ.ncols, 1 + static_cast<int>(c.types.size()));
    }
}

TEST(SetupCount, ParametersWithoutFitAreWarnedAbout)
{
    rc_circuit();
    uout("out", {OT_DB});
    ke.nparam = 1;
    WarningCapture w;
    setup_count();
    EXPECT_EQ(w.text(), "#** parameters specified, but no fit\n");
}

TEST(SetupCount, SelectsTheFirstTerminalOfTheInitFileWhenTheInputChoseNone)
{
    rc_circuit();
    uout("out", {OT_DB});
    GnuTerm png;
    png.name = "png";
    png.suffix = "png";
    png.tofile = 1;
    // The terminal goes into the table and the count is set with it, as the two are separate
    // fields.
    in.gnuterm.push_back(png);
    in.ngnuterm = 1;
    opt.basename = "amp";
    setup_count();
    ASSERT_EQ(circ.ngnuterm, 1);
    // circ.gnuterm holds an index into in.gnuterm, not a copy of the entry. The file names join
    // the basename "amp" with the suffix, and the margin plot gets "-margin" in between.
    EXPECT_EQ(circ.gnuterm[0], 0);
    EXPECT_EQ(circ.gnufile[0], "amp.png");
    EXPECT_EQ(circ.gnumfile[0], "amp-margin.png");
}

TEST(SetupCount, RecordCountsThatDisagreeAreInternalErrors)
{
    rc_circuit();
    uout("out", {OT_DB});
    // nfdep becomes 2 while the tables hold one capacitor. ncomp no longer fits either (2 against
    // 1 + 2), so the expected text also shows that nfdep is checked first.
    circ.nfdep++;
    EXPECT_EQ(fatal_text([] { setup_count(); }),
              "circ.nfdep == circ.nc + circ.nl + circ.nop + 2 * circ.ntr");
    // A fresh circuit drops the wrong nfdep, so that only ncomp is off in the second half.
    rc_circuit();
    uout("out", {OT_DB});
    circ.ncomp++;
    EXPECT_EQ(fatal_text([] { setup_count(); }), "circ.ncomp == circ.nr + circ.nfdep");
}

TEST(SetupCount, EveryOutputKindAddsItsColumns)
{
    // Transfer functions: voltages, differential voltages, currents, zin and
    // the maximum input, which is one column.
    start();
    uinput("in", 600);
    r("r1", 1e3, "in", "m");
    r("r2", 1e4, "m", "out");
    op("op1", 1e5, 1e6, "gnd", "m", "out");
    op("op2", 1e5, 1e6, "out", "o2", "o2");
    freq(2, 10, 1e6, 10);
    uout("out", {OT_DB, OT_DEG});
    // The differential voltage is requested in the record of op2, and nopdiff has to be counted up
    // by hand along with it.
    circ.oplist[1].opdiff.on = 1;
    circ.oplist[1].opdiff.t = types({OT_RE, OT_IM, OT_ABS});
    circ.nopdiff = 1;
    CurrentOutput c;
    c.comp = 2;
    c.t = types({OT_DB});
    circ.iout.push_back(c);
    circ.niout = 1;
    zin({OT_ABS});
    circ.maxinput = 1;
    WarningCapture w;
    setup_count();
    EXPECT_EQ(circ.compmode, 1);
    // After the base column come two for the voltage, three for the differential voltage, and one
    // each for the current, zin and the maximum input.
    EXPECT_EQ(circ.ncols, 1 + 2 + 3 + 1 + 1 + 1);
    EXPECT_EQ(circ.ntype[OT_DB], 2);
    // The two are the differential voltage and zin. The maximum input is plotted as an absolute
    // value but is not counted here.
    EXPECT_EQ(circ.ntype[OT_ABS], 2);
    EXPECT_EQ(circ.ntype[OT_RE], 1);
    EXPECT_NE(w.text().find("#** 'maxinput' is plotted as absolute value, makes not much sense "
                            "with dB values\n"),
              std::string::npos)
        << w.text();

    // Loop gains of two op-amps.
    start();
    uinput("in", 600);
    r("r1", 1e3, "in", "m");
    r("r2", 1e4, "m", "out");
    op("op1", 1e5, 1e6, "gnd", "m", "out");
    op("op2", 1e5, 1e6, "out", "o2", "o2");
    freq(2, 10, 1e6, 10);
    // Both op-amps are switched on, which nopstab = 2 below has to match.
    for (OpAmp &o : circ.oplist)
        o.opstab.on = 1;
    circ.oplist[0].opstab.t = types({OT_DB, OT_DEG});
    circ.oplist[1].opstab.t = types({});
    circ.nopstab = 2;
    WarningCapture w2;
    setup_count();
    EXPECT_EQ(circ.compmode, 3);
    // The base column and the two types of op1; op2 has an empty type list, which adds no column
    // and causes the warning.
    EXPECT_EQ(circ.ncols, 3);
    EXPECT_NE(w2.text().find("#** WARNING: opstab: No output type specified\n"), std::string::npos);
    EXPECT_EQ(w2.text().find("50 Ohm"), std::string::npos);  // the impedance was given
}

TEST(SetupCount, NoiseFactorsFollowTheUnitOfTheResult)
{
    // The unit follows the result, not the input: a current through a component is a current
    // density, but once referred to a voltage input it becomes a voltage.
    struct Case {
        const char *name;
        bool current_input, through_component, referred;
        bool current_unit;  // the result is a current density
    } cases[] = {
        {"voltage at a node", false, false, false, false},
        {"current through a component", false, true, false, true},
        {"referred to a voltage input", false, true, true, false},
        {"referred to a current input", true, false, true, true},
        {"voltage at a node with a current input", true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // A source impedance of 0 counts as given, because the helper takes only negative values
        // as the default.
        if (c.current_input)
            iinput("in");
        else
            uinput("in", 0);
        r("r1", 1e2, "in", "out");
        r("r2", 1e4, "out", "gnd");
        freq(2, 10, 1e3, 2);
        circ.rlist[0].noise = circ.rlist[0].noisy = 1;
        // Mode 1 reads the noise at a node and mode 2 through a component; the selector that is
        // not in use is set to -2.
        circ.noisemode = c.through_component ? 2 : 1;
        circ.noisenode = c.through_component ? -2 : nodenr1("out");
        circ.noisecomp = c.through_component ? 1 : -2;
        circ.inputnoise = c.referred;
        in.temperature = 50;
        setup_count();
        // The square of gscale: 1 / (1000 * 1000) = 1e-6. It is squared because the noise factors
        // apply to power densities.
        double g2 = 1e-6;  // rscale = sqrt(100 * 10k) = 1k
        double fourkt = 5.52264e-23 * (273.16 + 50);
        // At 50 degrees fourkt is about 1.785e-20, so a current result expects about 1.785e-26.
        EXPECT_NEAR(circ.noisefact / (c.current_unit ? fourkt * g2 : fourkt), 1, 1e-12);
        EXPECT_NEAR(circ.noiseu / (c.current_unit ? g2 : 1), 1, 1e-12);
        // noiseu and noisei convert to the unit of the result: for a voltage they are 1 and 1e6,
        // for a current 1e-6 and 1.
        EXPECT_NEAR(circ.noisei / (c.current_unit ? 1 : 1 / g2), 1, 1e-12);
    }
}
