// Names as the input language compares them, and names made fit for
// generated source code.
#pragma once

#include <string>

// True when a and b are the same name: equal apart from letter case.
bool same_name(const std::string &a, const std::string &b);

// Keeps only letters, digits and "_" of `name`, and puts "_" before a
// leading digit, for use as an identifier in generated source code; reports
// a change on the error stream.
void legalize_name(std::string &name);
