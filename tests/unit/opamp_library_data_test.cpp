// The shipped op-amp library, data/opamp.lib: every entry loads complete,
// every name reaches its own entry, and every model crosses 0 dB near the
// data sheet's unity-gain frequency with a plausible phase margin.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "circuit/circuit.h"
#include "circuit/opamp_model.h"
#include "input/opamp_library.h"
#include "reader_harness.h"

namespace {

const std::string kLibrary = std::string(KES_SOURCE_DIR) + "/data/opamp.lib";

struct Part {
    const char *name;
    double a0;       // dc gain of the entry: proves the look-up found this entry
    double funity;   // data sheet unity-gain frequency (GBW for decompensated parts), Hz
    double gmin;     // smallest stable noise gain; 1 for unity-gain stable parts
};

const Part kParts[] = {
    {"OP07", 400e3, 0.6e6, 1},     {"OP27", 1.8e6, 8e6, 1},
    {"OP37", 1.8e6, 63e6, 5},      {"NE5534", 100e3, 10e6, 1},
    {"NE5534A", 100e3, 10e6, 1},   {"NE5532", 100e3, 10e6, 1},
    {"AD797", 20e6, 110e6, 1},     {"LT1028", 30e6, 75e6, 2},
    {"OPA1612", 3.16e6, 40e6, 1},  {"OPA211", 3.16e6, 45e6, 1},
    {"LM4562", 10e6, 55e6, 1},     {"TL071", 200e3, 3e6, 1},
    {"LF356", 200e3, 5e6, 1},      {"OPA134", 1e6, 8e6, 1},
    {"OPA627", 1e6, 16e6, 1},      {"AD8610", 180e3, 25e6, 1},
    {"AD8065", 446e3, 65e6, 1},    {"OPA350", 1.26e6, 38e6, 1},
    {"LM358", 100e3, 0.7e6, 1},    {"LM741", 200e3, 1e6, 1},
};

// Phase lag of a loop beyond 180 degrees wraps to a positive argument.
double margin_deg(std::complex<double> a)
{
    double ph = std::arg(a) * 180 / M_PI;
    return ph <= 0 ? 180 + ph : ph - 180;
}

// First frequency above 1 Hz at which |A(f)|/g falls to 1 (0 if none
// below 10 GHz), found on a fine logarithmic grid and refined by bisection.
double crossing(int iop, double g)
{
    const double step = std::pow(10.0, 0.01);
    for (double f = 1; f < 1e10; f *= step) {
        if (std::abs(opgain(iop, f * step)) / g > 1)
            continue;
        double lo = f, hi = f * step;
        for (int i = 0; i < 60; i++) {
            double mid = std::sqrt(lo * hi);
            (std::abs(opgain(iop, mid)) / g > 1 ? lo : hi) = mid;
        }
        return hi;
    }
    return 0;
}

// The names of all entries, in file order.
std::vector<std::string> library_names()
{
    std::ifstream lib(kLibrary);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(lib, line)) {
        std::istringstream words(line);
        std::string key, eq, name;
        if (words >> key >> eq >> name && key == "name" && eq == "=")
            names.push_back(name);
    }
    return names;
}

class OpAmpLibraryData : public testing::TestWithParam<Part> {};

TEST(OpAmpLibraryDataTable, CoversEveryEntryOnce)
{
    std::vector<std::string> names = library_names();
    ASSERT_GE(names.size(), 15u);
    std::set<std::string> in_table;
    for (const Part &p : kParts)
        in_table.insert(p.name);
    std::set<std::string> seen;
    for (const std::string &n : names) {
        EXPECT_TRUE(in_table.count(n)) << n << " has no row in the test table";
        EXPECT_TRUE(seen.insert(n).second) << n << " is in the library twice";
    }
    EXPECT_EQ(seen.size(), in_table.size()) << "the table names a part the library lacks";
}

TEST_P(OpAmpLibraryData, LoadsCompleteAndMatchesTheDataSheet)
{
    const Part &p = GetParam();
    reset_globals();
    in.oplibname = kLibrary;
    OpAmp op;
    op.type = p.name;
    ReadOutcome r = capture_run([&] { getop(op); });
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(r.out, "") << "values missing from the entry";
    for (const std::string &w : r.warnings) {  // only the notice of where the library was found
        EXPECT_EQ(w.rfind("Path to ", 0), 0u) << w;
    }
    for (int i = 0; i < 10; i++) {
        if (i == 6)  // delay is optional
            continue;
        EXPECT_EQ(op.valsrc[i], 2) << "value " << i;
    }
    EXPECT_EQ(op.a0, p.a0) << "another entry was found for " << p.name;

    EXPECT_GT(op.un, 0.1e-9);
    EXPECT_LT(op.un, 100e-9);
    EXPECT_GT(op.sr, 0);
    EXPECT_GT(op.umax, 1);
    EXPECT_GT(op.imax, 1e-3);

    circ.oplist.push_back(op);
    std::complex<double> a_dc = opgain(0, 0);
    EXPECT_DOUBLE_EQ(a_dc.real(), op.a0);
    EXPECT_EQ(a_dc.imag(), 0);

    // At the smallest stable noise gain the loop gain A/g crosses 1 once,
    // near the data sheet's frequency, with a margin of 30 to 90 degrees.
    double fc = crossing(0, p.gmin);
    ASSERT_GT(fc, 0);
    double fexpect = p.funity / p.gmin;
    EXPECT_GT(fc, 0.7 * fexpect);
    EXPECT_LT(fc, 1.3 * fexpect);
    double pm = margin_deg(opgain(0, fc));
    EXPECT_GE(pm, 30);
    EXPECT_LE(pm, 90);
    for (double f = 1.1 * fc; f < 100 * fc; f *= 1.1)
        ASSERT_LT(std::abs(opgain(0, f)) / p.gmin, 1) << "second crossing at " << f << " Hz";

    // A decompensated part must not look unity-gain stable.
    if (p.gmin > 1) {
        EXPECT_LT(margin_deg(opgain(0, crossing(0, 1))), 30);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, OpAmpLibraryData, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<Part> &info) { return std::string(info.param.name); });

}  // namespace
