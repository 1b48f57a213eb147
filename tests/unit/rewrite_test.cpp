// Rewriting the input with fitted values: the replaced lines read back to
// the fitted model, unfitted lines stay byte for byte, "rewrite same"
// never loses the input, the saved copy of another input is never taken,
// and the intermediate-result file.
#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <sys/stat.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/options.h"
#include "fit/fit_record.h"
#include "fit/rewrite.h"
#include "reader_harness.h"
#include "root/root_record.h"
#include "scratch_dir.h"

namespace {

const char *const kLibrary = "name = OPX\na0 = 1M\ngbw = 1M\numax = 12\npole = 5M 0.7\n";

// A circuit with one fitted value of every element kind; r2 (indented) is
// not fitted.
const char *const kCircuit =
    "# circuit\n"
    "r R1 1k in a\n"
    "  r r2 2k a out\n"
    "c0805 c1 10n out gnd\n"
    "c c2 1n a gnd\n"
    "l l1 1m a b\n"
    "l l2 2m b gnd\n"
    "m k1 0.5 l1 l2\n"
    "tr t1 1 50 100p 0 0 1M b gnd x gnd\n"
    "op op1 OPX out x y umax=5\n"
    "r r3 1k y gnd\n"
    "uinput in\n"
    "factor -2\n"
    "uoutput out\n"
    "param R1 100 10k\n"
    "param c1 1n 100n\n"
    "param k1 0.1 1\n"
    "param t1:z0 10 100\n"
    "param op1:gbw 100k 10M\n"
    "param op1:pole0:q 0.1 10\n"
    "param factor 0.1 10\n"
    "fit d.txt db abs\n";

const char *const kData = "100 -1\n1000 -3\n10000 -20\n";

// In the scratch directory: writes the input and data, reads the input
// as a run does (the file stays open for the rewrite), then sets the
// values a fit would have found.
struct RunFiles {
    FILE *input = nullptr;
    FILE *report = nullptr;
    ReadOutcome read;

    RunFiles(const ScratchDir &dir, const std::string &text)
    {
        dir.write("opamp.lib", kLibrary);
        dir.write("d.txt", kData);
        dir.write("in.kes", text);
        reset_run();
        in.oplibname = "opamp.lib";
        opt.basename = "in";
        input = fopen("in.kes", "r");
        read = capture_run([&] { readfile(input); });
        report = tmpfile();
        fputs("BANNER one\nBANNER two\n", report);
    }
    ~RunFiles()
    {
        if (input)
            fclose(input);
        if (report)
            fclose(report);
    }
    bool written = false;  // what the last rewrite_now() returned
    ReadOutcome rewrite_now()
    {
        written = false;
        return capture_run([&] { written = rewrite(input, report, "in.kes"); });
    }
};

// The names in the scratch folder, sorted.
std::vector<std::string> folder_names(const ScratchDir &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.path().c_str());
    while (const dirent *e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

void set_fitted_circuit()
{
    circ.rlist[0].value = 1234.5;
    circ.clist[0].value = 12.3456789e-9;
    circ.mlist[0].k = 0.654321;
    circ.trlist[0].z0 = 61.2345678;
    circ.oplist[0].gbw = 3.21e6;
    circ.oplist[0].pole[0].q = 0.55;
    circ.factor = 3.5;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// Relative agreement of a value written by the rewrite and read back: the
// rewrite writes ten decimals after an SI prefix.
void expect_value(double expected, double actual, const char *what)
{
    EXPECT_NEAR(actual, expected, 1e-10 * fabs(expected)) << what;
}

TEST(Rewrite, FittedCircuitLinesReadBackToTheFittedModel)
{
    ScratchDir dir;
    {
        RunFiles run(dir, std::string(kCircuit) + "rewrite out_f.kes\n");
        ASSERT_EQ(run.read.fatal, "");
        set_fitted_circuit();
        ReadOutcome r = run.rewrite_now();
        ASSERT_EQ(r.fatal, "");
        EXPECT_EQ(r.out, "Rewriting input file with fitted parameters to 'out_f.kes'\n");
    }
    const std::string text = dir.read("out_f.kes");
    const std::string head = "#BANNER one\n#BANNER two\n#Rewritten input file with fitted parameters\n#\n";
    ASSERT_EQ(text.substr(0, head.size()), head);

    // Line by line against the input: unfitted lines unchanged, fitted
    // ones replaced and marked, the sweep of the data written before the
    // fit line.
    std::vector<std::string> in = lines_of(kCircuit), out = lines_of(text.substr(head.size()));
    const std::string freq = "freq log 100 10k 400 ### from data file\n";
    ASSERT_EQ(out.size(), in.size() + 2);  // the freq line, and the rewrite line
    for (size_t i = 0, j = 0; i < in.size(); i++, j++) {
        if (in[i].compare(0, 3, "fit") == 0) {
            EXPECT_EQ(out[j++], freq);
        }
        const bool fitted = i == 1 || i == 3 || i == 7 || i == 8 || i == 9 || i == 12;
        if (!fitted) {
            EXPECT_EQ(out[j], in[i]);
            continue;
        }
        EXPECT_NE(out[j], in[i]);
        EXPECT_EQ(out[j].substr(out[j].size() - 12), " ### fitted\n") << out[j];
    }
    EXPECT_EQ(out[1], "r R1 1.2345000000k in a ### fitted\n");
    EXPECT_EQ(out[3], "c0805 c1 12.3456789000n out GND ### fitted\n");
    EXPECT_EQ(out[12], "factor -3.5000000000  ### fitted\n");

    // Read back: the model holds the fitted values and everything else as
    // before (the op-amp keeps its override of umax).
    RunFiles again(dir, text);
    ASSERT_EQ(again.read.fatal, "");
    expect_value(1234.5, circ.rlist[0].value, "R1");
    EXPECT_EQ(circ.rlist[1].value, 2000);
    expect_value(12.3456789e-9, circ.clist[0].value, "c1");
    EXPECT_EQ(circ.clist[0].model, 4);
    expect_value(0.654321, circ.mlist[0].k, "k1");
    expect_value(61.2345678, circ.trlist[0].z0, "z0");
    EXPECT_EQ(circ.trlist[0].len, 1);
    EXPECT_EQ(circ.trlist[0].node3, nodenr1("x"));
    expect_value(3.21e6, circ.oplist[0].gbw, "gbw");
    expect_value(0.55, circ.oplist[0].pole[0].q, "pole0:q");
    expect_value(5e6, circ.oplist[0].pole[0].f, "pole0:f");
    EXPECT_EQ(circ.oplist[0].umax, 5);
    expect_value(3.5, circ.factor, "factor");
    EXPECT_EQ(circ.factorsign, -1);
    EXPECT_EQ(circ.ftype, 2);
    EXPECT_EQ(circ.fsource, 1);
    EXPECT_EQ(ke.nparam, 7);
}

// A root-mode function: fitted complex pole with negative frequency, real
// zero, frequency factor, delay and a coefficient that no line gave.
TEST(Rewrite, RootModeLinesAndCoefficientsNotInTheInput)
{
    ScratchDir dir;
    const std::string input =
        "pole -1k 0.7\npole 2k\nzero 3k\nffactor 1\ndelay 1u\na0 1\na2 3\nb0 1\n"
        "param pole0:f 100 10k\nparam pole0:q 0.1 10\nparam zero0:f 100 10k\n"
        "param ffactor 0.1 10\nparam delay 1n 1m\nparam a1 0.1 10\n"
        "freq log 10 10k 10\nfit d.txt db abs\nrewrite\n";
    {
        RunFiles run(dir, input);
        ASSERT_EQ(run.read.fatal, "");
        root.pole[0].f = 1234.5;
        root.pole[0].q = 0.5;
        root.zero[0].f = 2500;
        root.ffactor = 1.5;
        root.delay = 2.5e-6;
        root.a[1] = 0.25;
        ASSERT_EQ(run.rewrite_now().fatal, "");
    }
    std::string text = dir.read("in_f.kes");
    text = text.substr(text.find("#\n", text.find("Rewritten")) + 2);
    EXPECT_EQ(text,
              "pole -1.2345000000k 500.0000000000m  ### fitted (name = pole0)\n"
              "pole 2k\n"
              "zero 2.5000000000k  ### fitted (name = zero0)\n"
              "ffactor 1.5000000000  ### fitted\n"
              "delay 2.5000000000u  ### fitted\n"
              "a0 1\na2 3\nb0 1\n"
              "param pole0:f 100 10k\nparam pole0:q 0.1 10\nparam zero0:f 100 10k\n"
              "param ffactor 0.1 10\nparam delay 1n 1m\nparam a1 0.1 10\n"
              "freq log 10 10k 10\nfit d.txt db abs\nrewrite\n"
              "### WARNING: Parameters below were not in input file; check instruction order\n"
              "a1 250.0000000000m ### fitted (not in input file)\n");
}

TEST(Rewrite, SameTwiceKeepsTheFirstResultAsTheSavedCopy)
{
    ScratchDir dir;
    const std::string original = std::string(kCircuit) + "rewrite same\n";
    std::string first;
    {
        RunFiles run(dir, original);
        set_fitted_circuit();
        ReadOutcome r = run.rewrite_now();
        ASSERT_EQ(r.fatal, "");
        EXPECT_EQ(r.out, "Replacing fitted parameters in input file 'in.kes'.\n Original saved as "
                         "'_saved.kes'.\n");
        first = dir.read("in.kes");
        EXPECT_EQ(dir.read("_saved.kes"), original);
        EXPECT_NE(first.find("r R1 1.2345000000k in a ### fitted\n"), std::string::npos);
        EXPECT_EQ(first.find("#BANNER"), std::string::npos);  // no banner when replacing
    }
    {
        // The second run starts from the first result.
        RunFiles run(dir, first);
        ASSERT_EQ(run.read.fatal, "");
        expect_value(1234.5, circ.rlist[0].value, "R1");
        circ.rlist[0].value = 999;
        ASSERT_EQ(run.rewrite_now().fatal, "");
    }
    EXPECT_EQ(dir.read("_saved.kes"), first);
    EXPECT_NE(dir.read("in.kes").find("r R1 999.0000000000 in a ### fitted\n"), std::string::npos);
    // No temporary is left: the input, its saved copy, the data, the library.
    EXPECT_EQ(folder_names(dir),
              (std::vector<std::string>{"_saved.kes", "d.txt", "in.kes", "opamp.lib"}));
}

TEST(Rewrite, SameBetterWithoutImprovementAndIdenticalNames)
{
    ScratchDir dir;
    const std::string original = std::string(kCircuit) + "rewrite samebetter\n";
    {
        RunFiles run(dir, original);
        set_fitted_circuit();
        pstart.f = 2, pfinal.f = 2;
        ReadOutcome r = run.rewrite_now();
        EXPECT_TRUE(r.has_warning("rewrite skipped because no improvement"));
    }
    EXPECT_EQ(dir.read("in.kes"), original);
    struct stat st;
    EXPECT_NE(stat(dir.file("_saved.kes").c_str(), &st), 0);
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"d.txt", "in.kes", "opamp.lib"}));
    {
        RunFiles run(dir, original);
        set_fitted_circuit();
        pstart.f = 2, pfinal.f = 1;
        run.rewrite_now();
    }
    EXPECT_EQ(dir.read("_saved.kes"), original);
    EXPECT_NE(dir.read("in.kes"), original);

    // A target that is the input under another name replaces the input.
    dir.write("_saved.kes", "");
    const std::string named = std::string(kCircuit) + "rewrite ./in.kes\n";
    {
        RunFiles run(dir, named);
        set_fitted_circuit();
        ReadOutcome r = run.rewrite_now();
        EXPECT_TRUE(r.has_warning("'rewrite' found identical filename. Please use 'rewrite same'."));
    }
    EXPECT_EQ(dir.read("_saved.kes"), named);
    EXPECT_EQ(dir.read("in.kes").compare(0, 9, "# circuit"), 0);
}

TEST(Rewrite, TheSavedCopyOfAnotherInputIsNeverTaken)
{
    ScratchDir dir;
    dir.write("other.kes", "pole 1k\nrewrite  Same # itself\n");
    dir.write("_saved.kes", "the original of other.kes\n");
    EXPECT_EQ(saved_name("in.kes"), "in_saved.kes");
    EXPECT_EQ(saved_name(dir.path() + "/in.kes"), dir.path() + "/in_saved.kes");
    const std::string original = std::string(kCircuit) + "rewrite same\n";
    {
        RunFiles run(dir, original);
        set_fitted_circuit();
        ReadOutcome r = run.rewrite_now();
        EXPECT_EQ(r.out, "Replacing fitted parameters in input file 'in.kes'.\n Original saved as "
                         "'in_saved.kes'.\n");
    }
    EXPECT_EQ(dir.read("_saved.kes"), "the original of other.kes\n");
    EXPECT_EQ(dir.read("in_saved.kes"), original);

    // Without another input that rewrites itself the common name is used;
    // saved copies and files of other kinds do not count.
    dir.write("other.kes", "pole 1k\nrewrite other_f.kes\n");
    dir.write("x_saved.kes", "rewrite same\n");
    dir.write("notes.txt", "rewrite same\n");
    EXPECT_EQ(saved_name("in.kes"), "_saved.kes");
}

TEST(Rewrite, FailuresWhileReplacingLoseNothing)
{
    ScratchDir dir;
    const std::string original = std::string(kCircuit) + "rewrite same\n";

    // The saved copy cannot be written: the input stays, the new text is
    // in a new file beside it that the messages name, the rewrite reports
    // its failure, and nothing else is left behind.
    ASSERT_EQ(mkdir(dir.file("_saved.kes").c_str(), 0700), 0);
    {
        RunFiles run(dir, original);
        set_fitted_circuit();
        ReadOutcome r = run.rewrite_now();
        EXPECT_EQ(r.fatal, "");
        EXPECT_FALSE(run.written);
        EXPECT_TRUE(r.has_warning("cannot save the input file as '_saved.kes' (Is a directory)"));
    }
    EXPECT_EQ(dir.read("in.kes"), original);
    std::vector<std::string> names = folder_names(dir);
    ASSERT_EQ(names.size(), 5u);  // _saved.kes, d.txt, in.kes, in.kes.XXXXXX, opamp.lib
    const std::string temp = names[3];
    EXPECT_EQ(temp.substr(0, 7), "in.kes.");
    EXPECT_NE(dir.read(temp).find("r R1 1.2345000000k in a ### fitted\n"), std::string::npos);
    rmdir(dir.file("_saved.kes").c_str());
    {
        RunFiles run(dir, original);
        set_fitted_circuit();
        ReadOutcome r = run.rewrite_now();
        EXPECT_TRUE(run.written);
        (void)r;
    }
    remove(dir.file(temp).c_str());

    // A read-only folder: whatever the user may write there, either the
    // rewrite is complete with the original saved, or nothing changed and
    // the rewrite says so.
    dir.write("in.kes", original);
    remove(dir.file("_saved.kes").c_str());
    {
        RunFiles run(dir, original);
        set_fitted_circuit();
        ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
        ReadOutcome check = capture_run([] { rewrite_check("in.kes", {}); });
        ReadOutcome r = run.rewrite_now();
        chmod(dir.path().c_str(), 0700);
        if (dir.read("in.kes") == original) {
            EXPECT_FALSE(run.written);
            EXPECT_EQ(check.fatal, "rewrite same: cannot write in the folder of 'in.kes'");
            EXPECT_TRUE(r.has_warning("cannot write the rewritten input beside 'in.kes' "
                                      "(Permission denied); the input file is unchanged"));
        } else {
            EXPECT_TRUE(run.written);
            EXPECT_EQ(dir.read("_saved.kes"), original);
            EXPECT_NE(dir.read("in.kes").find("### fitted"), std::string::npos);
        }
    }
    // No temporary is left either way: the input, the data, the library, and
    // the saved copy when the input was replaced.
    EXPECT_EQ(folder_names(dir).size(), dir.read("in.kes") == original ? 3u : 4u);
}

TEST(Rewrite, TargetsThatWouldOverwriteAFileOfTheRunAreRefusedBeforeTheFit)
{
    ScratchDir dir;
    RunFiles run(dir, std::string(kCircuit) + "rewrite d.txt\n");
    ASSERT_EQ(run.read.fatal, "");
    EXPECT_EQ(capture_run([] { rewrite_check("in.kes", {"in.out"}); }).fatal,
              "output file 'd.txt' would overwrite the data file 'd.txt'");
    circ.rwfile = "./in.out";
    dir.write("in.out", "table");
    EXPECT_EQ(capture_run([] { rewrite_check("in.kes", {"in.out"}); }).fatal,
              "rewrite file './in.out' would overwrite a file of the run");
    circ.rwfile = "fresh.kes";
    EXPECT_EQ(capture_run([] { rewrite_check("in.kes", {"in.out"}); }).fatal, "");
    struct stat st;
    EXPECT_NE(stat(dir.file("fresh.kes").c_str(), &st), 0);  // the check leaves nothing behind
    circ.rwfile = dir.path() + "/missing/x.kes";
    EXPECT_EQ(capture_run([] { rewrite_check("in.kes", {}); }).fatal,
              "cannot open rewrite file " + dir.path() + "/missing/x.kes");
    EXPECT_EQ(dir.read("d.txt"), kData);
}

TEST(Rewrite, WithoutAFitNothingIsWritten)
{
    ScratchDir dir;
    RunFiles run(dir, "r r1 1k a gnd\nuinput a\nuoutput a\nfreq lin 1 2 1\nrewrite\n");
    ASSERT_EQ(run.read.fatal, "");
    EXPECT_TRUE(run.rewrite_now().has_warning("rewrite skipped, because no fit"));
    struct stat st;
    EXPECT_NE(stat(dir.file("in_f.kes").c_str(), &st), 0);
}

TEST(Rewrite, IntermediateResultHoldsEveryFittedValue)
{
    ScratchDir dir;
    {
        RunFiles run(dir, kCircuit);
        set_fitted_circuit();
        FitPoint p;
        p.f = 0.125;
        ASSERT_EQ(capture_run([&] { lastbest(p); }).fatal, "");
    }
    std::vector<std::string> l = lines_of(dir.read("in.tmp"));
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0].substr(0, 22), "# 'in.tmp' written at ");
    EXPECT_EQ(l[1], "# ssq = 0.125\n");
    EXPECT_EQ(l[2], "r R1 1.2345000000k in a \n");
    EXPECT_EQ(l[3], "c0805 c1 12.3456789000n out GND \n");
    EXPECT_EQ(l[4], "tr t1 1.0000000000 61.2345678000 100.0000000000p 0.0000000000 0.0000000000 "
                    "1.0000000000M b GND x GND \n");
    EXPECT_EQ(l[5], "m k1 654.3210000000m l1 l2 \n");
    EXPECT_EQ(l[6], "op op1 OPX out x y gbw=3.2100000000M a0=1.0000000000M un=3.2000000000n "
                    "uc=2.7000000000 in=400.0000000000f ic=140.0000000000 delay=0.0000000000 "
                    "umax=5.0000000000 imax=20.0000000000m sr=1.0000000000M "
                    "pole0:f=5.0000000000M pole0:q=550.0000000000m \n");
    EXPECT_EQ(l[7], "factor -3.5000000000 \n");
}

}  // namespace
