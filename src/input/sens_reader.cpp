// Reader of sens.
#include "input/sens_reader.h"

#include <strings.h>

#include "circuit/circuit.h"
#include "common/messages.h"
#include "input/reader.h"

// Turns one sens line into flags and a sorting code in circ. Each word is tried as allop, then
// sameop, then as a sorting order, ignoring case, so the words may come in any sequence. A line
// that names no order falls back to abs after the loop.
void read_sens(const std::string &line)
{
    keyword_check(line, 4);
    lastparam = -1;
    endcomp = 1;
    if (circ.fit)
        gerror("'fit' and 'sens' not allowed together.");
    if (circ.sens)
        message1("line '%s': 'sens' already set", line.c_str());
    circ.sens = 1;

    std::vector<std::string> words = split_words(line.substr(4));
    if (words.size() > 3)
        gerror1("too many items in line '%s'", line.c_str());
    static const char *const kOrders[] = {"abs", "absmax", "rel", "relmax", "real"};
    bool ordered = false;  // this line named a sorting order
    for (const std::string &w : words) {
        if (strcasecmp(w.c_str(), "allop") == 0) {
            if (circ.sensallop)
                message1("line '%s': 'allop' already set", line.c_str());
            circ.sensallop = 1;
            continue;
        }
        if (strcasecmp(w.c_str(), "sameop") == 0) {
            if (circ.senssameop)
                message1("line '%s': 'sameop' already set", line.c_str());
            circ.senssameop = 1;
            continue;
        }
        // 0 stands for no match, since a match stores its index in kOrders plus one: relmax at
        // index 3 gives 4. Reordering that table would change what circ.sensrel means.
        int order = 0;
        for (int k = 0; k < 5; k++)
            if (strcasecmp(w.c_str(), kOrders[k]) == 0)
                order = k + 1;
        if (order == 0) {
            message2("line '%s': text '%s' ignored", line.c_str(), w.c_str());
            continue;
        }
        // Of two orders on one line the later wins: "abs rel" warns and leaves 3.
        if (ordered)
            message1("line '%s': sorting order already set", line.c_str());
        circ.sensrel = order;
        ordered = true;
    }
    if (!ordered) {
        message1("line '%s': sorting order missing, set to 'abs'", line.c_str());
        circ.sensrel = 1;
    }
}
