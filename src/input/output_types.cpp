// Output-type sets and the look-up of requested outputs.
#include "input/output_types.h"

#include <strings.h>

#include "common/messages.h"
#include "input/reader.h"

// Translates type words into codes and finds outputs already requested, so that the output readers
// can change an entry instead of repeating it. The set is rebuilt from nothing on every call: the
// count and the slots are cleared, read_otype_one adds one word at a time, and the default is
// filled in when no word was found.
void read_otype(const std::string &text, int *n, int types[MAXOTYPE])
{
    lastparam = -1;
    *n = 0;
    for (int i = 0; i < MAXOTYPE; i++)
        types[i] = 0;
    bool any = false;
    size_t pos = 0;
    while (pos < text.size()) {
        // Runs of separators count as one, so :db::deg gives db and deg, and a lone colon still
        // yields the default.
        size_t start = text.find_first_not_of(": \t", pos);
        if (start == std::string::npos)
            break;
        size_t end = text.find_first_of(": \t", start);
        if (end == std::string::npos)
            end = text.size();
        read_otype_one(text.substr(start, end - start), n, types);
        any = true;
        pos = end;
    }
    if (!any) {
        types[0] = OT_DB;
        types[1] = OT_DEG;
        *n = 2;
    }
}

void read_otype_one(const std::string &word, int *n, int types[MAXOTYPE])
{
    struct TypeWord {
        const char *word;
        int code;
    };
    static const TypeWord kWords[] = {
        {"db", OT_DB},     {"re", OT_RE},     {"im", OT_IM},   {"deg+", OT_DEGP}, {"deg-", OT_DEGM},
        {"deg", OT_DEG},   {"abs", OT_ABS},   {"gdel", OT_GDEL}, {"pdel", OT_PDEL},
    };
    for (const TypeWord &t : kWords) {
        // The whole word must match, so deg does not catch deg+ and the table order is free.
        if (strcasecmp(word.c_str(), t.word) != 0)
            continue;
        // Every word counts, but only five fit; the set-up rejects an
        // output with more.
        if (*n < MAXOTYPE)
            types[*n] = t.code;
        (*n)++;
        return;
    }
    gerror1("'db', 're', 'im', 'abs', 'deg', 'deg+', 'deg-', 'gdel' or 'pdel' expected, '%s' found.",
            word.c_str());
}

// A linear search bounded by circ.nuout; the first match wins.
int uoutset(int node)
{
    for (int i = 0; i < circ.nuout; i++)
        if (circ.uout[i].node == node)
            return i;
    return -1;
}

int ioutset(int cur)
{
    for (int i = 0; i < circ.niout; i++)
        if (circ.iout[i].comp == cur)
            return i;
    return -1;
}
