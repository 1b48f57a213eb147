// The root refiner: MPSolve's library in process, or the user's program on
// files in a private temporary folder.
#include "root/root_refiner.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef KES_HAVE_LIBMPS
#include <mps/mps.h>
#endif

#include "common/messages.h"
#include "common/shell_command.h"
#include "common/temp_files.h"

namespace {

using cplx = std::complex<double>;

// The nearest double to an mpf value (mpf_get_d truncates).
double nearest_double(const mpf_t x)
{
    // The format gives 26 significant digits, more than the 17 that identify a double, so the
    // rounding is left to strtod. Sign, digits and exponent fit well inside the 64 characters.
    char buf[64];
    gmp_snprintf(buf, sizeof buf, "%.25Fe", x);
    return std::strtod(buf, nullptr);
}

#ifdef KES_HAVE_LIBMPS
bool solve_in_process(const std::vector<mpf_class> &coef, std::vector<cplx> &found)
{
    // The coefficients run from the constant upwards, so m + 1 of them make degree m, and index i
    // below is the power of t.
    const long degree = static_cast<long>(coef.size()) - 1;
    mps_context *ctx = mps_context_new();
    // MPSolve's progress and warnings go into an anonymous file that the
    // context closes; an error is reported below.
    FILE *log = tempfile();
    // Without a temporary file the solve still goes ahead, only with the context's own log
    // setting.
    if (log)
        mps_context_set_log_stream(ctx, log);
    mps_monomial_poly *p = mps_monomial_poly_new(ctx, degree);
    mpq_t re, im;
    // mpq_init sets both numbers to 0. im is never changed after that, which makes every
    // coefficient real.
    mpq_init(re);
    mpq_init(im);
    for (long i = 0; i <= degree; i++) {
        mpq_set_f(re, coef[i].get_mpf_t());  // exact: the rational of the binary value
        mps_monomial_poly_set_coefficient_q(ctx, p, i, re, im);
    }
    mpq_clear(re);
    mpq_clear(im);
    mps_context_set_input_poly(ctx, MPS_POLYNOMIAL(p));
    // 128 bits are well beyond the 53 of a double, so the final rounding is done once, in
    // nearest_double.
    mps_context_set_output_prec(ctx, 128);
    mps_context_set_output_goal(ctx, MPS_OUTPUT_GOAL_APPROXIMATE);
    mps_context_select_algorithm(ctx, MPS_ALGORITHM_SECULAR_GA);
    mps_mpsolve(ctx);

    bool ok = !mps_context_has_errors(ctx);
    if (!ok) {
        const char *text = mps_context_error_msg(ctx);
        message1("vfit: MPSolve could not refine the roots (%s): the less precise roots of rpoly "
                 "are kept",
                 text && *text ? text : "no reason given");
    } else {
        mpc_t *roots = nullptr;
        // roots goes in as a null pointer and comes back as an array that belongs to this
        // function; it is cleared and freed below.
        mps_context_get_roots_m(ctx, &roots, nullptr);
        found.clear();
        // The loop stops at the first root that is not finite. The count then falls short of the
        // degree and the whole answer is refused, so a partial set is never returned as a success.
        for (long i = 0; roots && i < degree; i++) {
            const double r = nearest_double(mpc_Re(roots[i])), m = nearest_double(mpc_Im(roots[i]));
            if (!std::isfinite(r) || !std::isfinite(m))
                break;
            found.emplace_back(r, m);
        }
        if (roots) {
            // The numbers hold memory of their own, so they are cleared before the array that
            // contains them is freed.
            mpc_vclear(roots, degree);
            free(roots);
        }
        ok = static_cast<long>(found.size()) == degree;
        if (!ok)
            message2("vfit: MPSolve gave %d finite roots of %ld: the less precise roots of rpoly "
                     "are kept",
                     static_cast<int>(found.size()), degree);
    }
    mps_context_free(ctx);  // frees the polynomial and closes the log stream
    return ok;
}
#else
// Same signature as the version with the library, so refine_roots needs no conditional code. It
// reports the reason and fails, and the caller keeps its roots.
bool solve_in_process(const std::vector<mpf_class> &, std::vector<cplx> &)
{
    message("vfit: this kes was built without MPSolve's library (libmps): the less precise "
            "roots of rpoly are kept; set 'unisolvecommand' to a root finder program to refine "
            "them");
    return false;
}
#endif

// A private folder under TMPDIR, removed with its files at the end.
class PrivateFolder {
public:
    // mkdtemp replaces the six X in place, hence the writable, zero-terminated copy of the
    // template. If it fails, path_ stays empty, which is the sign the user of the class must test.
    // An empty TMPDIR counts as not set.
    PrivateFolder()
    {
        const char *tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kes-vfit-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            path_ = buf.data();
    }
    ~PrivateFolder()
    {
        if (path_.empty())
            return;
        // rmdir removes only an empty folder, so these names must match the files that
        // solve_by_program uses; a further file there needs its name here too.
        for (const char *name : {"poly.in", "poly.out"})
            unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    // A copy would make two destructors remove the same folder.
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Writes the polynomial, runs the program, then checks in turn how it ended, its exit status and
// the number of roots it left. Each failure prints its own message and returns false.
bool solve_by_program(const std::string &command, const std::vector<mpf_class> &coef,
                      std::vector<cplx> &found)
{
    const int degree = static_cast<int>(coef.size()) - 1;
    // Lives until the function returns, so every return below also removes the folder and the
    // files in it.
    PrivateFolder dir;
    if (dir.path().empty()) {
        message1("vfit: no temporary folder for the root refiner '%s' (TMPDIR): the less "
                 "precise roots of rpoly are kept",
                 command.c_str());
        return false;
    }
    const std::string in = dir.path() + "/poly.in", out = dir.path() + "/poly.out";
    FILE *fp = fopen(in.c_str(), "w");
    bool bad = !fp;
    if (fp) {
        fprintf(fp, "drf\n80\n%d\n", degree);
        for (const mpf_class &c : coef)
            gmp_fprintf(fp, "%F.80g\n", c.get_mpf_t());
        bad = fflush(fp) != 0 || ferror(fp);
        // A write error may show only when the buffer is flushed or the file closed, so both
        // results count. fclose stands to the left of || so that it runs even when bad is already
        // true.
        bad = fclose(fp) != 0 || bad;
    }
    if (bad) {
        message1("vfit: the input of the root refiner cannot be written in '%s': the less "
                 "precise roots of rpoly are kept",
                 dir.path().c_str());
        return false;
    }

    // The command goes in unquoted, so it may carry arguments of its own; the two paths are quoted
    // because TMPDIR can contain spaces or other shell characters.
    const std::string line =
        command + " -Ga -Sa -M- -Ob -o20 " + shell_quote(in) + " >" + shell_quote(out);
    // Text still in our buffers would otherwise appear after the output of the program.
    fflush(stdout);
    fflush(stderr);
    const int status = system(line.c_str());
    // -1 means that no child could be started or waited for, and a false WIFEXITED that it did not
    // end normally, for example by a signal. WEXITSTATUS below has a meaning only once both are
    // ruled out.
    if (status == -1 || !WIFEXITED(status)) {
        message1("vfit: the root refiner '%s' could not be run or was stopped: the less precise "
                 "roots of rpoly are kept",
                 command.c_str());
        return false;
    }
    // The shell returns 127 for a command it cannot find and 126 for one it finds but cannot
    // execute.
    if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) {
        fprintf(stderr, "%s", refiner_box(command).c_str());
        return false;
    }
    if (WEXITSTATUS(status) != 0) {
        message2("vfit: the root refiner '%s' failed with exit status %d: the less precise roots "
                 "of rpoly are kept",
                 command.c_str(), WEXITSTATUS(status));
        return false;
    }

    fp = fopen(out.c_str(), "r");
    // If the output cannot be opened, found stays empty and the count check below reports 0 roots.
    found.clear();
    if (fp) {
        double re, im;
        // fscanf also accepts "nan" and "inf", hence the isfinite tests. With degree 4 and an
        // unreadable third pair, found ends with 2 entries and the message says 2 of the 4. Text
        // after the last wanted pair is not read.
        while (static_cast<int>(found.size()) < degree && fscanf(fp, "%lg %lg", &re, &im) == 2 &&
               std::isfinite(re) && std::isfinite(im))
            found.emplace_back(re, im);
        fclose(fp);
    }
    if (static_cast<int>(found.size()) != degree) {
        message2("vfit: the root refiner '%s' gave %d of the %d roots: the less precise roots "
                 "of rpoly are kept",
                 command.c_str(), static_cast<int>(found.size()), degree);
        return false;
    }
    return true;
}

}  // namespace

bool refiner_is_builtin(const std::string &command)
{
    // "libmps" matches in any mixture of case, "unisolve" only in lower case; "Unisolve" would be
    // run as a program.
    return command.empty() || strcasecmp(command.c_str(), "libmps") == 0 ||
           command == "unisolve";
}

std::string refiner_box(const std::string &command)
{
    const std::string stars = std::string(60, '*') + "\n";
    // One star, 58 blanks and one star give the same 60 characters as the line of stars.
    const std::string blank = "*" + std::string(58, ' ') + "*\n";
    return stars +
           "*                     P R O B L E M                        *\n" + blank +
           "*  I could not find the root refiner set by the init key   *\n"
           "*  'unisolvecommand'. Leave that key out (or set it to     *\n"
           "*  'libmps') to refine the roots with MPSolve's library,   *\n"
           "*  or make sure that your program is in the current path.  *\n" +
           blank +
           "*  I tried the following command:                          *\n" +
           "*  " + command + "\n" + blank +
           "*  If the location is wrong, change it in 'kes.ini'        *\n" + blank +
           "*  Continuing with less precise roots from 'rpoly' ...     *\n" + blank + stars;
}

bool refine_roots(const std::string &command, const std::vector<mpf_class> &coef,
                  std::vector<std::complex<double>> &roots, FILE *log)
{
    KES_CHECK(coef.size() >= 2);
    // The solvers fill this separate vector, which may be incomplete after a failure; roots is
    // assigned only once the full set is there.
    std::vector<cplx> found;
    const bool ok = refiner_is_builtin(command) ? solve_in_process(coef, found)
                                                : solve_by_program(command, coef, found);
    if (!ok)
        return false;
    if (log)
        for (size_t i = 0; i < found.size(); i++)
            fprintf(log, "%d %.18g %.18g\n", static_cast<int>(i), found[i].real(),
                    found[i].imag());
    roots = found;
    return true;
}
