/*
 * Checks two steps around a vector fit: how the refiner command is resolved against the ZEMLO_DIR
 * search path, and how a run takes its settings from the globals to a result file. Each test works
 * in a scratch directory with relative file names, so the directory has to exist before any file
 * is made. The run tests fill ke, circ, opt and in through set_up_run, register the files the run
 * reads, and only then call run_vfit. Afterwards they compare the result file, the error text and
 * the contents of the inputs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "circuit/circuit.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "run/vfit_run.h"
#include "test_support.h"
#include "vfit_support.h"

namespace {

using namespace vfit_support;

// Sets ZEMLO_DIR for the life of the object, then restores it.
class ZemloDir {
public:
    explicit ZemloDir(const char *value)
    {
        const char *old = getenv("ZEMLO_DIR");
        had_ = old != nullptr;
        // The value is copied because the pointer from getenv need not survive the setenv or
        // unsetenv below.
        if (had_)
            old_ = old;
        if (value)
            setenv("ZEMLO_DIR", value, 1);
        else
            unsetenv("ZEMLO_DIR");
    }
    ~ZemloDir()
    {
        if (had_)
            setenv("ZEMLO_DIR", old_.c_str(), 1);
        else
            unsetenv("ZEMLO_DIR");
    }

private:
    // Tells an unset variable from one set to the empty string; old_ has meaning only when this is
    // true.
    bool had_;
    std::string old_;
};

void write_program(const std::string &path, mode_t mode)
{
    std::ofstream(path) << "#!/bin/sh\n";
    // The temporary stream above is closed at the end of its statement, so the content is on file
    // by now. An explicit chmod gives exactly the requested mode, whatever the umask.
    chmod(path.c_str(), mode);
}

TEST(VfitRefiner, ABareNameIsFoundBesideTheData)
{
    ScratchDir dir;
    mkdir("data", 0755);
    mkdir("it's", 0755);
    mkdir("plain", 0755);
    write_program("data/myroots", 0755);
    write_program("it's/myroots", 0755);
    write_program("plain/myroots", 0644);
    write_program("myroots", 0755);  // in the working directory: never used
    const std::string here = dir.path();
    // Where the search finds an executable, the wanted result is its full path in single quotes
    // for the shell; a quote inside it becomes '\'' (close, escaped quote, reopen). A bare name
    // without an executable match comes back unchanged, as does a command with a slash or
    // arguments. In the first case "plain" holds a copy with mode 0644, and the empty entry after
    // it must not pick up the copy in the working directory.
    struct Case {
        const char *name;
        std::string zemlo;
        std::string command, want;
    } cases[] = {
        {"found in the second directory", "plain::" + here + "/data", "myroots",
         "'" + here + "/data/myroots'"},
        {"a quote in the path", here + "/it's", "myroots", "'" + here + "/it'\\''s/myroots'"},
        {"not executable", here + "/plain", "myroots", "myroots"},
        {"not there", here, "mpsolve", "mpsolve"},
        {"a path", here + "/data", "/opt/mpsolve/unisolve", "/opt/mpsolve/unisolve"},
        {"a command with arguments", here + "/data", "myroots -x", "myroots -x"},
        {"empty: the built-in library", here + "/data", "", ""},
        {"the built-in library by name", here + "/data", "libmps", ""},
        {"the name of the adapter it replaces", here + "/data", "unisolve", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the old value is back before the next case sets its
        // own.
        ZemloDir z(c.zemlo.c_str());
        EXPECT_EQ(vfit_refiner(c.command), c.want);
    }
}

// A vfit run as the reader leaves it: data points of a known function in
// ke.d, the pole range and the files.
void set_up_run(const std::string &datafile, int type = DP_COMPLEX)
{
    // Has to come first, since everything below fills the globals it resets.
    reset_globals();
    const Known fn{2, {{1000, 2}, {10000, 5}}, {{3000, 0}}};
    const VfitData data = sample(fn, 100, 1e5, 100);
    ke.d.clear();
    for (size_t k = 0; k < data.f.size(); k++) {
        DataPoint p;
        p.type = type;
        p.f = data.f[k];
        p.re = data.F[k].real();
        p.im = data.F[k].imag();
        p.weight = data.w[k];
        ke.d.push_back(p);
    }
    // The count is kept apart from the vector and must agree with its size.
    ke.nd = static_cast<int>(ke.d.size());
    ke.datafile = datafile;
    ke.filetype = FT_DBDEG;
    ke.fileweight = FW_SEMI;
    circ.vfit = 1;
    // Equal limits give a single fit with four poles, just enough for the two complex pairs of the
    // function above.
    circ.vfitmin = 4;
    circ.vfitmax = 4;
    opt.basename = "amp";
    opt.infile = "amp.kes";
    in.unisolvecommand = shipped_refiner();
    std::ofstream("amp.kes") << "vfit " << datafile << " dbdeg semi 4 4\n";
    // The points are already in ke.d; this file only has to exist under its name for the overwrite
    // checks.
    std::ofstream(datafile) << "# data\n";
    protect_file(opt.infile, "input file");
    protect_file(datafile, "data file");
}

TEST(RunVfit, WritesTheResultFileNamedForTheRun)
{
    ScratchDir dir;
    QuietFit quiet;
    set_up_run("amp.dat");
    testing::internal::CaptureStderr();
    run_vfit();
    // The roots are refined in process, silently: no file but the result.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const char *gone : {"poly.in", "poly.out", "degree0.dat", "bestfit.dat"})
        EXPECT_FALSE(std::ifstream(gone).good()) << gone;
    const std::string text = read_file("amp_vfit.kes");
    std::vector<double> poles;
    for (const Written &w : written_roots(text))
        if (w.pole)
            poles.push_back(w.f);
    // A complex pair is written as one entry, so four poles give two. Stopping here on a mismatch
    // also protects the indexing below.
    ASSERT_EQ(poles.size(), 2u) << text;
    EXPECT_LT(rel(poles[0], 1000), 1e-9);
    EXPECT_LT(rel(poles[1], 10000), 1e-9);
    EXPECT_NE(text.find("\nfit amp.dat dbdeg semi\nrewrite samebetter\n"), std::string::npos);
    opt = Options();
}

TEST(RunVfit, RefusesDataWithoutPhaseAndAResultOverAFileItReads)
{
    struct Case {
        const char *name;
        const char *datafile;
        int type;
        const char *input;  // replaces the input file name when given
        const char *error;
    } cases[] = {
        {"magnitude only", "amp.dat", DP_MAG, nullptr,
         "data point at f=100 without phase: Vector fitting only works for complex data with "
         "phase."},
        // No exchange file is written any more: such a data file is safe.
        {"data file poly.out", "poly.out", DP_COMPLEX, nullptr, ""},
        {"data file reached through a link", "link.dat", DP_COMPLEX, nullptr,
         "output file 'amp_vfit.kes' would overwrite the data file 'link.dat'"},
        {"input file named like the result", "amp.dat", DP_COMPLEX, "amp_vfit.kes",
         "output file 'amp_vfit.kes' would overwrite the input file 'amp_vfit.kes'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        QuietFit quiet;
        set_up_run(c.datafile, c.type);
        if (std::string(c.name) == "data file reached through a link") {
            std::ofstream("amp_vfit.kes") << "# data\n";
            // set_up_run left a regular file under this name, and symlink fails if the name
            // exists.
            std::remove("link.dat");
            ASSERT_EQ(symlink("amp_vfit.kes", "link.dat"), 0);
            // Registered again now that the name leads to the result file, so the clash can be
            // found although the two names differ.
            protect_file("link.dat", "data file");
        }
        if (c.input) {
            // The base name stays "amp", so the result is still amp_vfit.kes and now coincides
            // with the input.
            opt.infile = c.input;
            std::ofstream(c.input) << "vfit amp.dat dbdeg semi 4 4\n";
            protect_file(c.input, "input file");
        }
        // For the link case this reads through to amp_vfit.kes, so the comparison after the run
        // shows that the refusal came before anything was written there.
        const std::string before = read_file(c.datafile);
        EXPECT_EQ(fatal_text([] { run_vfit(); }), c.error);
        EXPECT_EQ(read_file(c.datafile), before);
        if (c.input) {
            EXPECT_EQ(read_file(c.input), "vfit amp.dat dbdeg semi 4 4\n");
        }
        // opt is global; the defaults keep this case's names out of whatever runs next.
        opt = Options();
    }
}

}  // namespace
