// The names of the result table's columns, for its header line and the CSV
// copy: "f[Hz]", then one name per column in the order the sweep writes
// them, an output's name with its type in brackets ("V(out)[dB]",
// "I(r1)[deg]", "TF[re]", "RNoise(r2)[V/sqrt(Hz)]").
#pragma once

#include <string>
#include <vector>

// The column names of the present run (circuit or root mode, transfer or
// noise analysis), read from the circuit and root records after the set-up
// has counted the columns.  Names hold no blanks.
std::vector<std::string> result_column_names();
