// The input file as the user wrote it, when the run reads a copy that the
// preprocessing script expanded from it.
//
// The script passes the original's name and identity (device and inode) in
// KES_ORIGINAL_INPUT and KES_ORIGINAL_ID to the run it starts.  That run
// protects the original as its input file, so that no output can replace
// it, and a "rewrite same" writes the fitted values back into it.
#pragma once

#include <string>

struct OriginalInput {
    std::string path;  // the name the script was given
    std::string text;  // the whole text as the run read it
};

// Forgets any original of an earlier run; then, for a run started by the
// script (`perl1`) with KES_ORIGINAL_INPUT set, opens that file, checks
// that it is still the file the script expanded (KES_ORIGINAL_ID), reads
// its text and protects it as the "input file" (protect_file).  Fatal when
// the file cannot be read, has been replaced since, or is larger than
// 64 MiB.  Does nothing for a run that reads its input directly.
void load_original_input(bool perl1);

// The original of this run, or nullptr when the run reads its input
// directly.
const OriginalInput *original_input();
