// Splitting a line of text into its blank-separated words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The white-space characters that separate words.
extern const char *const kWhiteSpace;

// Splits `text` at blanks, tabs and newlines (and the other white-space
// characters) into words.  With `max` > 0 at most `max` words are taken and
// `rest`, if given, receives the text after them from its first non-blank
// character on, with trailing white space removed ("" when nothing is left).
std::vector<std::string> split_words(const std::string &text, size_t max = 0,
                                     std::string *rest = nullptr);
