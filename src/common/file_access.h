// Reading text files line by line, and telling whether two names lead to
// the same file.
#pragma once

#include <cstdio>
#include <string>

// Reads one line of any length, its newline included when present; false
// at the end of the file.  A read error (a directory, a failing disk) is
// fatal.
bool read_whole_line(FILE *file, std::string &line);

// True when both names lead to the same existing file.
bool same_file(const std::string &a, const std::string &b);
