// Tests of the suggestions for unknown words.
#include "common/suggestions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The restricted edit distance by its definition, a full table: the
// reference for the three-row version.
size_t reference_distance(const std::string &a, const std::string &b)
{
    auto eq = [](char x, char y) { return tolower(x) == tolower(y); };
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; i++)
        d[i][0] = i;
    for (size_t j = 0; j <= m; j++)
        d[0][j] = j;
    for (size_t i = 1; i <= n; i++)
        for (size_t j = 1; j <= m; j++) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (eq(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && eq(a[i - 1], b[j - 2]) && eq(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

TEST(Suggestions, DistancesOfKnownPairs)
{
    struct Case {
        const char *a, *b;
        size_t d;
    } cases[] = {
        {"uotput", "uoutput", 1},   // a letter left out
        {"uoutptu", "uoutput", 1},  // two letters exchanged
        {"UOUTPUT", "uoutput", 0},  // case does not count
        {"kitten", "sitting", 3},
        {"", "freq", 4},
        {"ca", "abc", 3},           // no edit may touch a character twice
    };
    for (const Case &c : cases) {
        EXPECT_EQ(name_distance(c.a, c.b), c.d) << c.a << " " << c.b;
        EXPECT_EQ(name_distance(c.b, c.a), c.d) << c.b << " " << c.a;
    }
}

TEST(Suggestions, DistanceAgreesWithTheFullTableOnRandomWords)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> len(0, 8), letter(0, 3);
    auto word = [&] {
        std::string w(static_cast<size_t>(len(gen)), 'a');
        for (char &c : w)
            c = static_cast<char>("abAB"[letter(gen)]);
        return w;
    };
    for (int i = 0; i < 5000; i++) {
        const std::string a = word(), b = word();
        ASSERT_EQ(name_distance(a, b), reference_distance(a, b)) << a << " " << b;
    }
}

TEST(Suggestions, NearestNamesAreTheCloseOnesNearestFirst)
{
    const std::vector<std::string> keywords = {"rparam", "r", "c", "uinput", "uoutput", "ioutput",
                                               "freq", "noise", "noisy", "margin", "minmargin"};
    struct Case {
        const char *word;
        std::vector<std::string> want;
    } cases[] = {
        {"uotput", {"uoutput", "uinput", "ioutput"}},  // 1, 2 and 2 edits
        {"frq", {"freq"}},
        {"noize", {"noise"}},    // noisy is two edits away, too far for five letters
        {"margni", {"margin"}},
        {"mar", {"margin"}},     // the beginning of a name
        {"xyzzy", {}},
        {"uoutput", {"ioutput"}},  // never the word itself
    };
    for (const Case &c : cases)
        EXPECT_EQ(nearest_names(c.word, keywords), c.want) << c.word;
}

TEST(Suggestions, DidYouMeanListsAtMostThreeNames)
{
    const std::vector<std::string> nodes = {"out", "out1", "out2", "out3", "OUT1", "in"};
    EXPECT_EQ(did_you_mean("outt", nodes), " (did you mean 'out', 'out1' or 'out2'?)");
    EXPECT_EQ(did_you_mean("outt", nodes, 2), " (did you mean 'out' or 'out1'?)");
    EXPECT_EQ(did_you_mean("inn", nodes, 1), " (did you mean 'in'?)");
    EXPECT_EQ(did_you_mean("zz", nodes), "");
    // The same part number from another maker.
    EXPECT_EQ(did_you_mean("uA741", {"OP27", "LM741", "LM358", "TL071"}), " (did you mean 'LM741'?)");
}

}  // namespace
