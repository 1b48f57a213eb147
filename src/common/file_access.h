// Reading text files line by line, and telling whether two names lead to
// the same file.
#pragma once

#include <cstdio>
#include <string>

// Reads one line of the text file `name` (for messages) from `file`, its
// newline included when present; false at the end of the file.  `number`
// counts the lines read: it is incremented for every line.  A line is read
// whole, or, with `most` given, in pieces of at most `most` bytes.  A line
// holding a NUL byte (a binary file) is fatal "line %ld of '%s' holds a NUL
// byte: not a text file"; a read error (a directory, a failing disk) is
// fatal too.
bool read_whole_line(FILE *file, std::string &line, const std::string &name, long &number,
                     size_t most = std::string::npos);

// Reads one line as read_whole_line does, but never more than `limit`
// characters besides its line end ("\n" or "\r\n"): the reading stops
// there, and a longer line is fatal "line %ld of '%s' is longer than %zu
// characters" (the line number, `name`, `limit`), without the line itself.
// False at the end of the file.
bool read_bounded_line(FILE *file, std::string &line, const std::string &name, long &number,
                       size_t limit);

// True when `a` and `b` name the same file: the same device and inode when
// both exist, the same name in the same real folder when neither exists
// (two files still to be written), never when only one of them exists.
bool same_file(const std::string &a, const std::string &b);
