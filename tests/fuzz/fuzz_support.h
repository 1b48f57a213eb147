// What the fuzz targets share: a fresh set of run records for every input,
// a private scratch folder, and the input bytes as a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/fatal_error.h"

// Resets every record of the run and the settings to their start values, as
// a new run of the program would find them; warnings go to a null stream,
// and the preprocessing script is never started (a line that needs it is a
// fatal error instead).
void fuzz_reset();

// The same for a reader that uses the settings alone (the init file, the
// data files, the op-amp library): only the settings are reset, which is
// much faster.
void fuzz_reset_settings();

// A folder of this process, made on the first call, removed with its
// contents when the process ends.
const std::string &fuzz_folder();

// A read-only stream over `size` bytes at `data` that can be rewound, or
// null for an empty input.
FILE *fuzz_stream(const uint8_t *data, size_t size);

// Writes the bytes to `name` in fuzz_folder() and returns its path.
std::string fuzz_file(const std::string &name, const uint8_t *data, size_t size);

// Runs `f`, letting the fatal error that bad input ends it with pass.
template <class F>
void fuzz_run(F f)
{
    try {
        f();
    } catch (const FatalError &) {
        // The input was refused with its message, which is what bad input
        // gets; any other exception escapes and is a finding.
    }
}
