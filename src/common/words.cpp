// Splitting a line of text into its blank-separated words.
#include "common/words.h"

// Cuts text into words by searching in turn for the next non-blank and the next blank, until the
// text or the allowed count runs out.
const char *const kWhiteSpace = " \t\n\r\v\f";

std::vector<std::string> split_words(const std::string &text, size_t max, std::string *rest)
{
    std::vector<std::string> words;
    size_t pos = text.find_first_not_of(kWhiteSpace);
    while (pos != std::string::npos && (max == 0 || words.size() < max)) {
        size_t end = text.find_first_of(kWhiteSpace, pos);
        words.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? end : text.find_first_not_of(kWhiteSpace, end);
    }
    if (rest) {
        rest->clear();
        // Here pos is the start of the first word not taken: "a b c " with max 1 gives "b c".
        if (pos != std::string::npos) {
            size_t last = text.find_last_not_of(kWhiteSpace);
            *rest = text.substr(pos, last + 1 - pos);
        }
    }
    return words;
}
