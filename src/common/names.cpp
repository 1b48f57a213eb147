// Comparison of names and identifiers for generated code.
#include "common/names.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

bool same_name(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

void legalize_name(std::string &name)
{
    std::string legal;
    for (char c : name)
        if (isalnum(static_cast<unsigned char>(c)) || c == '_')
            legal += c;
    // An identifier cannot begin with a digit.
    if (!legal.empty() && isdigit(static_cast<unsigned char>(legal[0])))
        legal.insert(0, "_");
    if (legal != name) {
        fprintf(stderr, "'%s' changed to '%s' for C function name\n", name.c_str(), legal.c_str());
        name = legal;
    }
}
