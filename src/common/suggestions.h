// Suggestions for a word the input language does not know: the known
// names nearest to it, for messages such as "did you mean 'uoutput'?".
#pragma once

#include <string>
#include <vector>

// The edit distance between a and b, ignoring letter case: the fewest
// insertions, deletions, substitutions and exchanges of two neighbouring
// characters that turn one into the other.
size_t name_distance(const std::string &a, const std::string &b);

// The names among `known` nearest to `word`, at most `most` of them, in
// the order of `known` among equally near ones.  A name is near when its
// distance is at most a third of the longer of the two (at least 1), or
// when one of the two begins with the other and the shorter has at least
// three characters, or when both end in the same part number of at least
// three characters from their first digit on ("uA741", "LM741"); the same name (ignoring case)
// is never suggested, nor one given twice.
std::vector<std::string> nearest_names(const std::string &word,
                                       const std::vector<std::string> &known, size_t most = 3);

// " (did you mean 'a'?)", " (did you mean 'a' or 'b'?)", " (did you mean
// 'a', 'b' or 'c'?)" for the nearest names, or "" when none is near.
std::string did_you_mean(const std::string &word, const std::vector<std::string> &known,
                         size_t most = 3);
