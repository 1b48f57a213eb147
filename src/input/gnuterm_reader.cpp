// The `gnuterm` instruction.
#include "input/gnuterm_reader.h"

#include <strings.h>
#include <vector>

#include "circuit/circuit.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/settings.h"
#include "input/reader.h"

// Looks the terminal up among those of the settings and appends one entry to each of three
// parallel lists in circ: terminal index, plot file and margin file.
void read_gnuterm(const std::string &line)
{
    keyword_check(line, 7);
    std::string rest;
    const std::vector<std::string> words = split_words(line.substr(7), 3, &rest);
    if (words.empty())
        gerror1("input line '%s':\n expected 'terminal [filename]'", line.c_str());

    // Terminal names are at most NAMELEN characters: a longer word names
    // no terminal.
    int t = -1;
    if (words[0].size() <= static_cast<size_t>(NAMELEN))
        for (int i = 0; i < in.ngnuterm && t < 0; i++)
            if (strcasecmp(in.gnuterm[i].name.c_str(), words[0].c_str()) == 0)
                t = i;
    // An unknown terminal only warns, and circ is left unchanged.
    if (t < 0) {
        message2("Line '%s':\nGNUPLOT Terminal '%s' not found in kes.ini", line.c_str(),
                 words[0].c_str());
        return;
    }
    const GnuTerm &term = in.gnuterm[t];
    if (!term.tofile && words.size() >= 2)
        message2("line '%s': text '%s' ignored.", line.c_str(), words[1].c_str());
    if (words.size() >= 3) {
        // The third word and all text after it are reported together in one message.
        const std::string ignored = rest.empty() ? words[2] : words[2] + " " + rest;
        message2("line '%s': text '%s' ignored.", line.c_str(), ignored.c_str());
    }

    KES_CHECK(circ.ngnuterm < MAXGNUTERM);
    circ.gnuterm.push_back(t);
    if (term.tofile) {
        // A file name on the line replaces only the plot file. With base name 'amp' and suffix
        // 'png', 'plot.png' gives 'plot.png' and 'amp-margin.png'.
        circ.gnufile.push_back(words.size() >= 2 ? words[1] : opt.basename + "." + term.suffix);
        circ.gnumfile.push_back(opt.basename + "-margin." + term.suffix);
    } else {
        // Empty names keep the lists equally long, so one index serves all three.
        circ.gnufile.emplace_back();
        circ.gnumfile.emplace_back();
    }
    circ.ngnuterm++;
}
