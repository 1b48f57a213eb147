// Anonymous temporary files and their copy into a report.
#pragma once

#include <cstdio>

// A new anonymous temporary file opened for update, or nullptr.  It is made
// in the folder TMPDIR names (/tmp when unset or empty) and has no name
// there: it vanishes when closed or at the end of the process.
FILE *tempfile();

// Copies `src` from its start to `dst`, turning every line into a "#"
// comment unless `dst` is the standard output; leaves `src` at its end.
// False when a read of `src` or a write or flush of `dst` failed (a full
// disk): the copy is incomplete then.
bool copytfile(FILE *src, FILE *dst);
