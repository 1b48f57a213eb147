// Reading text files line by line, and telling whether two names lead to
// the same file.
#pragma once

#include <cstdio>
#include <string>

// Reads one line of any length, its newline included when present; false
// at the end of the file.  A read error (a directory, a failing disk) is
// fatal.
bool read_whole_line(FILE *file, std::string &line);

// True when `a` and `b` name the same file: the same device and inode when
// both exist, the same name in the same real folder when neither exists
// (two files still to be written), never when only one of them exists.
bool same_file(const std::string &a, const std::string &b);
