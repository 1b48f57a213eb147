// The result table, its write position, the plot value ranges and the
// writer of the ".out" rows.
#include "common/result_table.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "common/allocation.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/output_file.h"

std::vector<double> restab;
double degmin = 9e99, degmax = -9e99, y1min = 9e99, y1max = -9e99;
int degrounded = 0;

namespace {

bool made = false;
int nrows = 0;
int ncolumns = 0;
std::map<int, std::string> row_notes;  // lines before a row, newline ended
std::vector<std::string> column_names;
std::string csv_path;

// Appends the text of printf's "%.10g" for v to `row`, without printf
// (format_g10): glibc takes its slow path for every printf once any library
// registers a printf extension (libquadmath, which LAPACK brings in, does),
// and the table is millions of numbers.  Returns the length of the text.
size_t append_g10(std::string &row, double v)
{
    char text[kG10Size];
    const size_t n = static_cast<size_t>(format_g10(text, v) - text);
    row.append(text, n);
    return n;
}

// Appends the text of printf's "%16.10g" for v to `row`: the digits of
// append_g10, right-aligned in 16 characters.  Returns the length of the
// text, 16 or more.
size_t append_g16(std::string &row, double v)
{
    const size_t start = row.size();
    const size_t n = append_g10(row, v);
    if (n < 16)
        row.insert(start, 16 - n, ' ');
    return n < 16 ? 16 : n;
}

}  // namespace

void result_table_init()
{
    restab.clear();
    restab.shrink_to_fit();
    made = false;
    nrows = 0;
    ncolumns = 0;
    row_notes.clear();
    column_names.clear();
    csv_path.clear();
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
    const double rows = static_cast<double>(fsteps) + 1;
    allocate(restab, rows * ncols, 0.0, "makespace2",
             strf("the result table (%.0f frequencies of %d columns)", rows, ncols));
    made = true;
    nrows = fsteps + 1;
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

void res_note(int row, const std::string &text)
{
    KES_CHECK(made && row >= 0 && row < nrows);
    std::string line = "#!! " + text + "\n";
    std::string &notes = row_notes[row];
    if (notes.find(line) == std::string::npos)
        notes += line;
}

void res_column_names(const std::vector<std::string> &names)
{
    column_names = names;
}

void res_csv_file(const std::string &path)
{
    csv_path = path;
}

void outfile(FILE *ofp)
{
    if (!made)
        gerror("restab != NULL");
    size_t cols = static_cast<size_t>(ncolumns);
    KES_CHECK(column_names.empty() || column_names.size() == cols);
    std::unique_ptr<OutputFile> csv;
    if (!csv_path.empty())
        csv = std::make_unique<OutputFile>(csv_path);
    if (!column_names.empty()) {
        std::string header = "#", csv_header;
        for (const std::string &name : column_names) {
            header += " " + name;
            csv_header += (csv_header.empty() ? "" : ",") + name;
        }
        fputs((header + "\n").c_str(), ofp);
        if (csv)
            fputs((csv_header + "\n").c_str(), csv->get());
    }
    std::string row, notes, csv_row;
    for (int r = 0; r < nrows; r++) {
        row.clear();
        notes.clear();
        const double *v = &restab[static_cast<size_t>(r) * cols];
        for (size_t c = 0; c < cols; c++) {
            const size_t start = row.size();
            // A text longer than the column shifts the columns after it; the
            // note records the value in full.  Notes go before the row: a
            // comment line inside a row would cut the row in two.
            if (append_g16(row, v[c]) != 16)
                notes += strf("#!! %30.20g |%s|\n", v[c], row.c_str() + start);
            row += ' ';
        }
        row += '\n';
        auto note = row_notes.find(r);
        if (note != row_notes.end())
            notes += note->second;
        fputs(notes.c_str(), ofp);
        fputs(row.c_str(), ofp);
        if (csv) {
            csv_row.clear();
            for (size_t c = 0; c < cols; c++) {
                if (c > 0)
                    csv_row += ',';
                append_g10(csv_row, v[c]);
            }
            csv_row += '\n';
            fputs(csv_row.c_str(), csv->get());
        }
    }
    if (csv)
        csv->commit();
    if (fflush(ofp) != 0 || ferror(ofp))
        gerror1("cannot write the result table '%s'", opt.outfile.c_str());
}
