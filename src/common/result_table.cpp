// The result table, its write position, the plot value ranges and the
// writer of the ".out" rows.
#include "common/result_table.h"

#include <climits>
#include <cmath>
#include <new>
#include <string>

#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"

std::vector<double> restab;
double degmin = 9e99, degmax = -9e99, y1min = 9e99, y1max = -9e99;
int degrounded = 0;

namespace {

bool made = false;
int nrows = 0;
int ncolumns = 0;

}  // namespace

void result_table_init()
{
    restab.clear();
    restab.shrink_to_fit();
    made = false;
    nrows = 0;
    ncolumns = 0;
    degmin = 9e99;
    degmax = -9e99;
    y1min = 9e99;
    y1max = -9e99;
    degrounded = 0;
}

void makespace(int fsteps, int ncols)
{
    if (made)
        gerror("makespace1");
    // Rows are counted in int everywhere; the last row index must fit.
    if (fsteps < 0 || fsteps >= INT_MAX || ncols < 1)
        gerror("makespace2");
    size_t rows = static_cast<size_t>(fsteps) + 1;
    size_t cols = static_cast<size_t>(ncols);
    if (rows > restab.max_size() / cols)
        gerror("makespace2");
    try {
        restab.assign(rows * cols, 0.0);
    } catch (const std::bad_alloc &) {
        gerror("makespace2");
    }
    made = true;
    nrows = static_cast<int>(rows);
    ncolumns = ncols;
}

int res_rows()
{
    return nrows;
}

int res_cols()
{
    return ncolumns;
}

void res_set(int row, int col, double x)
{
    KES_CHECK(made && row >= 0 && row < nrows && col >= 0 && col < ncolumns);
    restab[static_cast<size_t>(row) * static_cast<size_t>(ncolumns) + static_cast<size_t>(col)] = x;
}

void res_range(double x, bool phase)
{
    // Infinite values (the dB of an exact zero) would make the plot axes
    // unusable; they stay in the table but not in the ranges.
    if (!std::isfinite(x))
        return;
    double &lo = phase ? degmin : y1min;
    double &hi = phase ? degmax : y1max;
    if (x < lo)
        lo = x;
    if (x > hi)
        hi = x;
}

void outfile(FILE *ofp)
{
    if (!made)
        gerror("restab != NULL");
    size_t cols = static_cast<size_t>(ncolumns);
    std::string row, notes;
    for (int r = 0; r < nrows; r++) {
        row.clear();
        notes.clear();
        const double *v = &restab[static_cast<size_t>(r) * cols];
        for (size_t c = 0; c < cols; c++) {
            std::string text = strf("%16.10g", v[c]);
            // A text longer than the column shifts the columns after it; the
            // note records the value in full.  Notes go before the row: a
            // comment line inside a row would cut the row in two.
            if (text.size() != 16)
                notes += strf("#!! %30.20g |%s|\n", v[c], text.c_str());
            row += text;
            row += ' ';
        }
        row += '\n';
        fputs(notes.c_str(), ofp);
        fputs(row.c_str(), ofp);
    }
    if (fflush(ofp) != 0 || ferror(ofp))
        gerror1("cannot write the result table '%s'", opt.outfile.c_str());
}
