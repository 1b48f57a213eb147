// The digital filter in `root` written as C source code: a single-channel
// function, a multi-channel function, a sample main() and a coefficient
// table, as the init file's settings choose.
#pragma once

#include <cstdio>
#include <string>

// The C function name of this run's filter: the last path component of
// opt.basename passed through legalize_name(), with "_" before it when it
// is empty, a C keyword or "main" (the change is noted on the error
// stream).
std::string iir_function_name();

// Writes the C code of the filter (root.a[0..na-1], root.b[0..nb-1],
// root.fsamp) into root.cfn, after the message "writing C code to '%s'":
// the banner `code_banner` (a C comment), the input file's "#/*" comment
// lines (read again from `infp`, which may be null) as C comments, the
// settings used, then the pieces selected by in.iir_single, in.iir_multi,
// in.iir_main and in.iir_plotonly, with the number types
// in.iir_internal_type (state and sums) and in.iir_interface_type
// (argument and result).  A copied comment line is kept a single, closed C
// comment whatever it holds.  A coefficient that is not a finite number
// gives a message and no file (the result would not compile).  A file that
// cannot be opened or written is a fatal error.
void iir_cfile(FILE *infp, const std::string &code_banner);
