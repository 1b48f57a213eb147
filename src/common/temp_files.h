// Anonymous temporary files and their copy into a report.
#pragma once

#include <cstdio>

// A new anonymous temporary file opened for update, or nullptr.  It vanishes
// when closed or at the end of the process.
FILE *tempfile();

// Copies `src` from its start to `dst`, turning every line into a "#"
// comment unless `dst` is the standard output; leaves `src` at its end.
void copytfile(FILE *src, FILE *dst);
