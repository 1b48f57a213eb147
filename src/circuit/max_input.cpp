// The maximum-input column and its limiter memory.
#include "circuit/max_input.h"

#include "circuit/circuit_names.h"
#include "circuit/evaluators.h"
#include "common/format.h"
#include "common/numbers.h"
#include "common/side_report.h"

namespace {

// What limited the input at the previous reporting frequency (-1: nothing
// yet).
int linputmaxt = -1, linputmaxi = -1;

}  // namespace

void max_input_init()
{
    linputmaxt = -1;
    linputmaxi = -1;
}

double max_input(double f, const std::vector<std::complex<double>> &x, bool report)
{
    const InputLimit b = max_input_value(f, x);
    if (report && (b.kind != linputmaxt || b.op != linputmaxi)) {
        if (b.kind > 0)
            side_report_put(strf("from %s onwards input is limited by %s.\n", fform(f).c_str(),
                                 itform(b.kind, b.op).c_str()));
        linputmaxt = b.kind;
        linputmaxi = b.op;
    }
    return b.value;
}
