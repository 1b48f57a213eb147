// Command lines for external programs.
#include "common/shell_command.h"

std::string shell_quote(const std::string &text)
{
    // Within single quotes the shell interprets nothing, but a single quote cannot stand there:
    // each one ends the quoted part, adds an escaped quote and starts a new part. Empty text still
    // gives a word, ''.
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string command_with_file(const std::string &templ, const std::string &file)
{
    std::string out;
    bool used = false;
    for (size_t i = 0; i < templ.size(); i++) {
        if (templ[i] == '%' && i + 1 < templ.size()) {
            // Once used is set, a later "%s" is copied unchanged. The scan covers templ alone, so
            // a "%" inside the file name is never expanded.
            if (templ[i + 1] == 's' && !used) {
                out += shell_quote(file);
                used = true;
                i++;
                continue;
            }
            if (templ[i + 1] == '%') {
                out += '%';
                i++;
                continue;
            }
        }
        out += templ[i];
    }
    return out;
}
