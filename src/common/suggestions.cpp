// Suggestions for a word the input language does not know.
#include "common/suggestions.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace {

char lower(char c)
{
    return static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

// The part of a name from its first digit on ("741" of "uA741"), or "".
std::string number_part(const std::string &name)
{
    for (size_t i = 0; i < name.size(); i++)
        if (isdigit(static_cast<unsigned char>(name[i])))
            return name.substr(i);
    return "";
}

bool begins_with(const std::string &text, const std::string &start)
{
    return start.size() <= text.size() && strncasecmp(text.c_str(), start.c_str(), start.size()) == 0;
}

}  // namespace

size_t name_distance(const std::string &a, const std::string &b)
{
    // The optimal-string-alignment distance, three rows of the table.
    const size_t n = a.size(), m = b.size();
    std::vector<size_t> before(m + 1), prev(m + 1), cur(m + 1);
    for (size_t j = 0; j <= m; j++)
        prev[j] = j;
    for (size_t i = 1; i <= n; i++) {
        cur[0] = i;
        for (size_t j = 1; j <= m; j++) {
            const bool same = lower(a[i - 1]) == lower(b[j - 1]);
            size_t d = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                d = std::min(d, before[j - 2] + 1);
            cur[j] = d;
        }
        before.swap(prev);
        prev.swap(cur);
    }
    return prev[m];
}

std::vector<std::string> nearest_names(const std::string &word,
                                       const std::vector<std::string> &known, size_t most)
{
    struct Near {
        size_t distance;
        size_t order;
    };
    std::vector<Near> near;
    for (size_t i = 0; i < known.size(); i++) {
        const std::string &name = known[i];
        if (name.empty() || strcasecmp(name.c_str(), word.c_str()) == 0)
            continue;
        bool repeated = false;
        for (const Near &n : near)
            repeated = repeated || strcasecmp(known[n.order].c_str(), name.c_str()) == 0;
        if (repeated)
            continue;
        const size_t d = name_distance(word, name);
        const size_t allowed = std::max<size_t>(1, std::max(word.size(), name.size()) / 3);
        // The beginning of a name (or a name with more after it) is near
        // too, unless the shorter one is too short to say much.
        const bool prefix = std::min(word.size(), name.size()) >= 3 &&
                            (begins_with(name, word) || begins_with(word, name));
        // Part numbers: the same digits after other letters ("uA741" and
        // "LM741") are the same part of another maker.
        const std::string number = number_part(word);
        const bool part = number.size() >= 3 && strcasecmp(number.c_str(), number_part(name).c_str()) == 0;
        if (d <= allowed || prefix || part)
            near.push_back({prefix || part ? std::min(d, allowed) : d, i});
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const Near &x, const Near &y) { return x.distance < y.distance; });
    std::vector<std::string> out;
    for (size_t i = 0; i < near.size() && i < most; i++)
        out.push_back(known[near[i].order]);
    return out;
}

std::string did_you_mean(const std::string &word, const std::vector<std::string> &known,
                         size_t most)
{
    const std::vector<std::string> names = nearest_names(word, known, most);
    if (names.empty())
        return "";
    std::string text = " (did you mean ";
    for (size_t i = 0; i < names.size(); i++) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += "'" + names[i] + "'";
    }
    return text + "?)";
}
