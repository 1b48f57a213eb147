// Command lines for external programs, with file names quoted for the shell.
#pragma once

#include <string>

// The command line that runs an external program on a file: the first "%s"
// of `templ` becomes `file`, quoted for the shell so that no file name can
// change what the command does; "%%" becomes "%"; other "%" are kept.
std::string command_with_file(const std::string &templ, const std::string &file);

// Quotes a text as one word for the POSIX shell.
std::string shell_quote(const std::string &text);
