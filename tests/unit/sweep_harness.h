// Test helper for whole circuit runs: reads an input text, sets the circuit
// up and runs the final sweep into a temporary result table, collecting the
// table, the warnings and the fatal error.
#pragma once

#include <cstdio>
#include <string>

#include "circuit/circuit.h"
#include "circuit/circuit_setup.h"
#include "circuit/sweep.h"
#include "common/options.h"
#include "common/result_table.h"
#include "reader_harness.h"
#include "run/setup_count.h"

struct SweepOutcome : ReadOutcome {
    std::string table;  // the result table as written, side report included

    // Value of row `row`, column `col` of the result table.
    double cell(int row, int col) const
    {
        return restab.at(static_cast<size_t>(row) * circ.ncols + col);
    }
};

// Runs `text` as a whole input file (the op-amp library, when given, is a
// scratch file with that content) through readfile(), setup_count() and
// compute(), without the progress display.
inline SweepOutcome sweep_text(const std::string &text, const std::string &library = "")
{
    reset_run(library);
    SweepOutcome s;
    FILE *table = tmpfile();
    static_cast<ReadOutcome &>(s) = capture_run([&] {
        readfile_text(text);
        opt.perl1 = 1;
        setup_count();
        compute(table);
    });
    rewind(table);
    int c;
    while ((c = getc(table)) != EOF)
        s.table += static_cast<char>(c);
    fclose(table);
    return s;
}
