// The debugging dump of the nodal matrix and of its solution.
#include "circuit/matrix_dump.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "circuit/nodal_matrix.h"
#include "circuit/unknowns.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/numerics.h"

namespace {

// A relative path, so it resolves against the current directory; spa_dump writes and reopens the
// file under this one name.
const char *const kDumpFile = "sparse.mat";

// Lets the unique_ptr in spa_dump close the file however the function is left; unique_ptr skips
// the deleter for a null pointer, so fclose never gets one.
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};

// Prefix of unknown j in an equation.
const char *unknown_prefix(int j)
{
    int index = 0;
    switch (Unknowns::kind(j, &index)) {
    case UnknownKind::Node: return "U_";
    case UnknownKind::Source: return "";
    default: return "I_";
    }
}

}  // namespace

// Needs a filled matrix: spa_order calls it after spa_fill and before order_and_factor, so the
// equations show the stamped entries.
void spa_dump(int mode, int k)
{
    KES_CHECK(spa.spamade);
    if (!spa.m->write(kDumpFile, "ZEMLO debugging output"))
        gerror1("cannot open '%s'", kDumpFile);

    std::unique_ptr<FILE, FileCloser> fp(fopen(kDumpFile, "r"));
    if (!fp)
        gerror("fp != NULL");
    // The first line is skipped when it is the solver's "W..." header; the
    // label line follows.
    std::string line;
    // False only when the file ends before any character; a last line without a newline still
    // counts, and so does an empty line.
    auto read_line = [&](std::string &out) {
        out.clear();
        int c;
        while ((c = getc(fp.get())) != EOF && c != '\n')
            out += static_cast<char>(c);
        return c != EOF || !out.empty();
    };
    if (!read_line(line))
        gerror("cp != NULL");
    if (!line.empty() && line[0] == 'W' && !read_line(line))
        gerror("cp != NULL");
    int n;
    if (fscanf(fp.get(), "%d", &n) != 1)
        gerror("fscanf (fp, \"%d\", &n) == 1");
    // Bounds n before it sizes the n * n array below.
    KES_CHECK(n > 0 && n < table_limits().names + 2);
    KES_CHECK(n == circ.nunk);

    std::vector<cplx> a(static_cast<size_t>(n) * n);
    // A zero row or column index ends the list, but that line too must hold four numbers; running
    // out of input first is fatal.
    for (;;) {
        int i, j;
        double re, im;
        if (fscanf(fp.get(), "%d %d %lg %lg", &i, &j, &re, &im) != 4)
            gerror("fscanf (fp, \"%d %d %lg %lg\", &i, &j, &re, &im) == 4");
        if (i == 0 || j == 0)
            break;
        KES_CHECK(i >= 1 && i <= n && j >= 1 && j <= n);
        // Indices in the file start at 1 and storage is by rows: with n = 3, entry (2, 3) goes to
        // 1 * 3 + 2 = 5. Repeated positions add up.
        a[static_cast<size_t>(i - 1) * n + (j - 1)] += cplx(re, im);
    }

    std::vector<cplx> rhs(n);
    spa_rhs(mode, k, rhs);
    std::string out = "\n";
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            cplx v = a[static_cast<size_t>(i) * n + j];
            if (ceq(v, 0))
                continue;
            std::string coef = complform(v.real(), v.imag());
            out += strf(coef[0] == '-' ? "%s*%s%s " : "+%s*%s%s ", coef.c_str(),
                        unknown_prefix(j), compname(j).c_str());
        }
        out += strf(" = %s\n", complform(rhs[i].real(), rhs[i].imag()).c_str());
    }
    // Printed only once complete, so a failed read-back leaves no partial equations; the flush
    // puts them out before a factorisation that may end the run.
    fputs(out.c_str(), stdout);
    fflush(stdout);
}

// Reads circ.nunk entries of x without checking its size; spa_sol and spa_tsol check it before
// they call this.
void soldump(const std::vector<cplx> &x)
{
    std::string out;
    for (int i = 0; i < circ.nunk; i++) {
        std::string v = complform(x[i].real(), x[i].imag());
        int index = 0;
        switch (Unknowns::kind(i, &index)) {
        case UnknownKind::Node: out += strf("U[%s]=%s\n", compname(i).c_str(), v.c_str()); break;
        case UnknownKind::Source: out += strf("Iin=%s\n", v.c_str()); break;
        default: out += strf("I[%s]=%s\n", compname(i).c_str(), v.c_str()); break;
        }
    }
    fputs(out.c_str(), stdout);
    fflush(stdout);
}
