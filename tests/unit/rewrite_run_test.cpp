// Whole fit runs with a rewritten input: the rewritten file reproduces the
// fit's final objective, "rewrite same" twice keeps the first result as
// the saved copy, a fit never changes its data file, a folder the user may
// not write loses nothing, and a seed repeats a run byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

#include "scratch_dir.h"

namespace {

// A second-order low-pass 2/(1 + s/(w0 Q) + (s/w0)^2), f0 = 1 kHz, Q = 0.8,
// measured at 40 frequencies as dB and degrees with a deterministic error
// of up to 0.05 dB and 0.3 degrees, so that the fit ends at a finite
// objective.
std::string lowpass_data()
{
    std::string s = "# f/Hz dB deg\n";
    for (int i = 0; i < 40; i++) {
        double f = 10 * pow(1000.0, i / 39.0);
        double x = f / 1000;
        double re = 1 - x * x, im = x / 0.8;  // denominator
        double mag = 2 / hypot(re, im);
        double deg = -atan2(im, re) * 180 / M_PI;
        char line[128];
        snprintf(line, sizeof line, "%.12g %.12g %.12g\n", f, 20 * log10(mag) + 0.05 * sin(3.0 * i),
                 deg + 0.3 * cos(5.0 * i));
        s += line;
    }
    return s;
}

const char *const kInput =
    "# low-pass measured\n"
    "pole 1.3k 0.6\n"
    "factor 1.5\n"
    "param pole0:f 100 10k\n"
    "param pole0:q 0.1 10\n"
    "param factor 0.1 10\n"
    "fit lp.txt dbdeg abs\n"
    "rewrite same\n";

// Runs kes in `dir` with `args`; stdout and stderr go to files there.
int run_kes(const ScratchDir &dir, const std::string &args)
{
    const std::string data = std::string(KES_SOURCE_DIR) + "/data";
    const std::string cmd = "cd '" + dir.path() + "' && ZEMLO_DIR='" + data + "' '" + KES_BINARY +
                            "' --noprogress " + args + " > stdout 2> stderr";
    int status = system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of "Final chi^2=" in the run's standard output, or NaN.
double final_chi2(const std::string &out)
{
    size_t at = out.rfind("Final chi^2=");
    return at == std::string::npos ? NAN : atof(out.c_str() + at + 12);
}

// The text without the lines that carry the time of day (banner lines with
// the login and the time, the timing line).
std::string without_times(const std::string &text)
{
    std::string out, line;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        line = text.substr(pos, end - pos);
        pos = end;
        if (line.find(" 20") != std::string::npos && line.find(':') != std::string::npos &&
            line.find('@') != std::string::npos)
            continue;
        if (line.compare(0, 10, "time used:") == 0 || line.find("written at") != std::string::npos)
            continue;
        out += line;
    }
    return out;
}

TEST(RewriteRun, SameTwiceAndTheRewrittenFileReproducesTheObjective)
{
    ScratchDir dir;
    const std::string data = lowpass_data();
    dir.write("lp.txt", data);
    dir.write("lp.kes", kInput);

    ASSERT_EQ(run_kes(dir, "-s 3 -n lp"), 0) << dir.read("stderr");
    const double chi2 = final_chi2(dir.read("stdout"));
    ASSERT_TRUE(chi2 > 0) << dir.read("stdout");
    const std::string first = dir.read("lp.kes");
    EXPECT_EQ(dir.read("_saved.kes"), kInput);
    EXPECT_NE(first.find("### fitted (name = pole0)"), std::string::npos) << first;
    EXPECT_NE(first.find("freq log 10 10k 400 ### from data file\nfit lp.txt"), std::string::npos)
        << first;
    EXPECT_EQ(dir.read("lp.txt"), data);

    // The rewritten file, evaluated without fitting, gives the final
    // objective (its values carry ten decimals after the SI prefix).
    ASSERT_EQ(run_kes(dir, "-s 3 -n -0 lp"), 0) << dir.read("stderr");
    EXPECT_NEAR(final_chi2(dir.read("stdout")), chi2, 1e-5 * chi2);
    EXPECT_EQ(dir.read("stderr").find("already defined"), std::string::npos) << dir.read("stderr");
    // The second rewrite kept the first result as the saved copy.
    EXPECT_EQ(dir.read("_saved.kes"), first);
    EXPECT_EQ(dir.read("lp.txt"), data);
}

TEST(RewriteRun, TheSameSeedRepeatsTheRunByteForByte)
{
    ScratchDir dir;
    dir.write("lp.txt", lowpass_data());
    std::string input = kInput;
    input.replace(input.find("rewrite same"), 12, "rewrite lp_f.kes");
    dir.write("lp.kes", input);
    std::string out[2], table[2], rewritten[2];
    for (int k = 0; k < 2; k++) {
        ASSERT_EQ(run_kes(dir, "-s 11 -r -n lp"), 0) << dir.read("stderr");
        out[k] = without_times(dir.read("stdout"));
        table[k] = without_times(dir.read("lp.out"));
        rewritten[k] = without_times(dir.read("lp_f.kes"));
    }
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(table[0], table[1]);
    EXPECT_EQ(rewritten[0], rewritten[1]);
    EXPECT_NE(rewritten[0].find("### fitted"), std::string::npos);
    EXPECT_EQ(dir.read("lp.kes"), input);
}

TEST(RewriteRun, AFolderThatCannotBeWrittenLosesNothing)
{
    ScratchDir dir;
    const std::string data = lowpass_data();
    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0700), 0);
    dir.write("ro/lp.txt", data);
    std::string input = kInput;
    input.replace(input.find("fit lp.txt"), 10, "fit ro/lp.txt");
    dir.write("ro/lp.kes", input);
    ASSERT_EQ(chmod(dir.file("ro").c_str(), 0500), 0);
    // The result table goes elsewhere, so that only the rewrite needs the
    // folder.
    const int status = run_kes(dir, "-s 3 -n ro/lp.kes lp.out lp.gnu");
    chmod(dir.file("ro").c_str(), 0700);
    EXPECT_EQ(dir.read("ro/lp.txt"), data);
    if (dir.read("ro/lp.kes") == input) {
        // The folder was refused before the fit started.
        EXPECT_EQ(status, 1);
        EXPECT_NE(dir.read("stderr").find("rewrite same: cannot write in the folder of 'ro/lp.kes'"),
                  std::string::npos)
            << dir.read("stderr");
    } else {
        // The user may write there after all (a privileged user): the
        // rewrite is complete and the original saved beside it.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(dir.read("ro/_saved.kes"), input);
    }
}

}  // namespace
