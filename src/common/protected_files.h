// The files a run reads and must never destroy, and the one check every
// writer makes before it opens a file for writing.
//
// The readers record what they read (the input file, the init file, the
// op-amp library, the measured-data file); a writer calls
// check_output_file() with the name it is about to write, and a name that
// leads to one of those files ends the run, whatever way it leads there: the
// same name, another spelling of it, a hard link or a symbolic link.
#pragma once

#include <string>

// Records the existing file `path` as one the run reads; `what` names it in
// the message ("input file", "data file", ...).  The file is remembered by
// its device and inode, so a later rename or another name of it does not
// hide it.  A path that cannot be examined is not recorded: nothing can be
// written over a file that does not exist.
void protect_file(const std::string &path, const char *what);

// Forgets every recorded file; a new run starts with none.
void clear_protected_files();

// Fatal "output file '%s' would overwrite the <what> '%s'" (the name to be
// written and the recorded file's name) when `path` leads to a recorded
// file.  A name under which no file exists yet is always allowed.
void check_output_file(const std::string &path);
