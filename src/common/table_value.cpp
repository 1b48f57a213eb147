// Result-table values checked for being finite.
#include "common/table_value.h"

#include <cmath>

#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/result_table.h"

namespace {

// Stores each value and widens the plot range, then adds a note to the row if the value is not
// finite; this flag limits the warning to one until the next init.
bool warned = false;

}  // namespace

void table_value_init()
{
    warned = false;
}

void res_put(int row, int col, double v, bool phase, const std::string &reason)
{
    res_set(row, col, v);
    res_range(v, phase);
    if (std::isfinite(v))
        return;
    // Column 0 must already be stored for this row: with 5 columns, row 2 reads index 10.
    const double f = restab[static_cast<size_t>(row) * static_cast<size_t>(res_cols())];
    std::string text = strf("at %s column %d is %s", fform(f).c_str(), col + 1,
                            std::isnan(v) ? "not a number" : v > 0 ? "infinite" : "-infinite");
    if (!reason.empty())
        text += ": " + reason;
    res_note(row, text);
    if (!warned) {
        warned = true;
        message1("WARNING: %s (see the '#!!' notes in the result table)", text.c_str());
    }
}
