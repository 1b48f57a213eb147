// The factor instruction.
#include "input/factor_reader.h"

#include "circuit/circuit.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "input/reader.h"
#include "input/root_readers.h"
#include "root/root_record.h"

namespace {

// Reads the one number of a factor line (a rest warns).
double factor_value(const std::string &line)
{
    std::string rest;
    std::vector<std::string> w = split_words(line.substr(6), 1, &rest);
    double k = 0;
    if (w.empty() || atod(w[0], &k, 0, line) != 0)
        gerror1("input line '%s':\n expected 'factor'", line.c_str());
    checkrest(line, rest);
    return k;
}

}  // namespace

void read_factor(const std::string &line)
{
    keyword_check(line, 6);
    if (root.rmode != 0) {
        read_factor_root(line);
        return;
    }
    if (!circ.cmode)
        gerror("'factor' ambiguous before circuit mode or root mode is selected\n"
               "Move 'factor' to a later input line.\n");
    if (circ.factorset)
        message1("line '%s': factor already set", line.c_str());
    circ.factorset = 1;
    double k = factor_value(line);
    // The sign is set both ways, so that a later factor line replaces an
    // earlier negative one completely.
    circ.factor = k < 0 ? -k : k;
    circ.factorsign = k < 0 ? -1 : 1;
}
