// The debugging dump of the nodal matrix and of its solution.
#include "circuit/matrix_dump.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "circuit/nodal_matrix.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/numerics.h"

namespace {

const char *const kDumpFile = "sparse.mat";

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};

// Prefix of unknown j in an equation.
const char *unknown_prefix(int j)
{
    if (j < circ.ncomp)
        return "I_";
    if (j < circ.ncomp + circ.nnodes)
        return "U_";
    return "";
}

}  // namespace

void spa_dump()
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
    KES_CHECK(n > 0 && n < MAXCOMP + MAXNODE + 2);
    KES_CHECK(n == circ.nunk);

    std::vector<cplx> a(static_cast<size_t>(n) * n);
    for (;;) {
        int i, j;
        double re, im;
        if (fscanf(fp.get(), "%d %d %lg %lg", &i, &j, &re, &im) != 4)
            gerror("fscanf (fp, \"%d %d %lg %lg\", &i, &j, &re, &im) == 4");
        if (i == 0 || j == 0)
            break;
        KES_CHECK(i >= 1 && i <= n && j >= 1 && j <= n);
        a[static_cast<size_t>(i - 1) * n + (j - 1)] += cplx(re, im);
    }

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
        out += strf(" = %s\n", complform(spa.rhs[i].real(), spa.rhs[i].imag()).c_str());
    }
    fputs(out.c_str(), stdout);
    fflush(stdout);
}

void soldump()
{
    std::string out;
    for (int i = 0; i < circ.nunk; i++) {
        std::string v = complform(spa.sol[i].real(), spa.sol[i].imag());
        if (i < circ.ncomp)
            out += strf("I[%s]=%s\n", compname(i).c_str(), v.c_str());
        else if (i < circ.ncomp + circ.nnodes)
            out += strf("U[%s]=%s\n", compname(i).c_str(), v.c_str());
        else
            out += strf("Iin=%s\n", v.c_str());
    }
    fputs(out.c_str(), stdout);
    fflush(stdout);
}
