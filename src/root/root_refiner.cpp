// The exchange with the external root finder: "poly.in" out, the command
// through the shell, "poly.out" in.
#include "root/root_refiner.h"

#include <cmath>
#include <cstdlib>
#include <sys/wait.h>

#include "common/messages.h"
#include "common/protected_files.h"

namespace {

const char *const kIn = "poly.in";
const char *const kOut = "poly.out";

// A line of the box: "*  text", blanks up to 59 characters, "*".
std::string box_line(const std::string &text)
{
    std::string line = "*  " + text;
    if (line.size() < 59)
        line += std::string(59 - line.size(), ' ');
    return line + "*\n";
}

}  // namespace

std::string refiner_box(const std::string &command)
{
    const std::string stars = std::string(60, '*') + "\n";
    const std::string blank = "*" + std::string(58, ' ') + "*\n";
    return stars +
           "*                     P R O B L E M                        *\n" + blank +
           "*  I could not find the 'unisolve' programme needed to     *\n"
           "*  proceed. If you already have installed the MPSolve      *\n"
           "*  package, make sure that it is in the current path, if   *\n"
           "*  you have not yet installed it, go to                    *\n" +
           blank + box_line("https://numpi.dm.unipi.it/software/mpsolve") + blank +
           "*  and download it from there.                             *\n" + blank +
           "*  I tried the following command:                          *\n" +
           "*  " + command + "\n" + blank +
           "*  If the location is wrong, change it in 'kes.ini'        *\n" + blank +
           "*  Continuing with less precise roots from 'rpoly' ...     *\n" + blank + stars;
}

bool refine_roots(const std::string &command, const std::vector<mpf_class> &coef,
                  std::vector<std::complex<double>> &roots, FILE *log)
{
    const int degree = static_cast<int>(coef.size()) - 1;
    KES_CHECK(degree >= 1);

    // The refiner writes its roots into kOut: neither file may be one the
    // run reads.
    check_output_file(kIn);
    check_output_file(kOut);
    FILE *fp = fopen(kIn, "w");
    if (!fp)
        gerror1("cannot open '%s'", kIn);
    fprintf(fp, "drf\n80\n%d\n", degree);
    for (const mpf_class &c : coef)
        gmp_fprintf(fp, "%F.80g\n", c.get_mpf_t());
    bool bad = fflush(fp) != 0 || ferror(fp);
    bad = fclose(fp) != 0 || bad;
    if (bad)
        gerror1("cannot write '%s'", kIn);

    fprintf(stderr, "calling MPSolve (%s) ...", command.c_str());
    int status = -1;
    if (!command.empty()) {
        const std::string line = command + " -Ga -Sa -M- -Ob -o20 " + kIn + " >" + kOut;
        fflush(stdout);
        fflush(stderr);
        status = system(line.c_str());
    }
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "\n%s", refiner_box(command).c_str());
        return false;
    }
    fprintf(stderr, "done,\n");

    fp = fopen(kOut, "r");
    std::vector<std::complex<double>> found;
    if (fp) {
        double re, im;
        while (static_cast<int>(found.size()) < degree && fscanf(fp, "%lg %lg", &re, &im) == 2 &&
               std::isfinite(re) && std::isfinite(im))
            found.emplace_back(re, im);
        fclose(fp);
    }
    if (static_cast<int>(found.size()) != degree) {
        message1("'%s' holds %d of the %d roots: the less precise roots of rpoly are kept", kOut,
                 static_cast<int>(found.size()), degree);
        return false;
    }
    if (log)
        for (int i = 0; i < degree; i++)
            fprintf(log, "%d %.18g %.18g\n", i, found[i].real(), found[i].imag());
    roots = found;
    return true;
}
