// Exhaustive rounding of the filter coefficients to integer fractions.
#include "root/iir_round.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/format.h"
#include "common/messages.h"
#include "root/root_record.h"

namespace {

// Patterns are built with 1u << count in a 32-bit word, and a shift by 32 would be undefined. The
// b limit is one higher because b0 takes no pattern bit.
constexpr int kMaxPatternBits = 31;

// The denominators tried for one set of coefficients.
struct Range {
    // Both ends are inclusive, so the default of 1 to 0 is an empty range.
    long long lo = 1, hi = 0;
};

// Centres the range on the denominator at which the numerator magnitudes add up to about `max`.
// For coefficients 0.5 and -1.5 with max 1000 and step 10, the sum is 2, the centre 500 and the
// range 490 .. 510.
Range denominator_range(const std::vector<double> &c, int first, int max, int step,
                        const char *maxname, const char *stepname, const char *set)
{
    double sum = 0;
    for (size_t i = first; i < c.size(); i++)
        sum += std::fabs(c[i]);
    // Raising a small sum to 1 keeps the centre from exceeding `max` and avoids a division by zero
    // when every coefficient is 0.
    if (!(sum >= 1))
        sum = 1;
    const long long centre = static_cast<long long>(std::floor(max / sum));
    Range r;
    // Denominators stay positive: centre 3 with step 5 gives 1 .. 8, not -2 .. 8.
    r.lo = std::max(1LL, centre - step);
    r.hi = centre + step;
    if (static_cast<int>(c.size()) <= first)
        return r;  // nothing to round: the range only has to be valid
    if (r.hi < r.lo)
        gerror1("iirround: no denominator to try for the %s coefficients: %s=%d against the "
                "sum of their magnitudes %g and %s=%d leave no denominator of at least 1; "
                "raise %s or %s",
                set, maxname, max, sum, stepname, step, maxname, stepname);
    double largest = 0;
    for (size_t i = first; i < c.size(); i++)
        largest = std::fmax(largest, std::fabs(c[i]));
    // Denominators and numerators end up in int fields. The + 1 leaves room for a numerator that
    // its pattern bit rounds up.
    if (r.hi > INT_MAX || static_cast<double>(r.hi) * largest + 1 > INT_MAX)
        gerror1("iirround: denominators up to %lld give %s numerators beyond 32 bits; "
                "lower %s or %s",
                r.hi, set, maxname, stepname);
    return r;
}

// Combinations (objective evaluations) a rounding may try: each is a sweep,
// so this bounds the search to minutes rather than days.
constexpr double kMaxTrials = 1e6;

// Narrows `r` to at most `count` denominators (at least 1) centred on
// `centre`, keeping it inside itself; true when it had more.
bool narrow(Range &r, long long centre, double count)
{
    const long long size = r.hi - r.lo + 1;
    if (!(size > count))
        return false;
    const long long half = std::max(0LL, static_cast<long long>((count - 1) / 2));
    // When the lower end cuts the window, it slides up instead of shrinking. Narrowing 1 .. 8
    // around centre 2 to 5 values gives half 2 and 1 .. 5. An even count yields one value fewer,
    // since the window has 2 half + 1 values.
    const long long lo = std::max(r.lo, centre - half);
    r.hi = std::min(r.hi, lo + 2 * half);
    r.lo = lo;
    return true;
}

// floor(D c) plus the pattern's bit: the numerator of c rounded down or up.
int numerator(double c, long long d, uint32_t pattern, int bit)
{
    // floor goes toward minus infinity, so for c = -0.25 and d = 10 bit 0 gives -3 and bit 1 gives
    // -2. An exact product is still moved by bit 1: 0.5 with d = 10 gives 5 or 6.
    return static_cast<int>(std::floor(static_cast<double>(d) * c)) + ((pattern >> bit) & 1u);
}

// One combination to try. Bit i of pa belongs to a[i], but bit i - 1 of pb belongs to b[i],
// because b0 is not rounded.
struct Choice {
    long long da = 0, db = 0;
    uint32_t pa = 0, pb = 0;
};

// Tries combinations by writing them into `root` and calling the objective, and remembers the
// best. It holds references only, so the coefficient vectors and the objective must outlive it.
class Search {
public:
    Search(const std::vector<double> &a, const std::vector<double> &b,
           const std::function<double()> &objective)
        : a_(a), b_(b), objective_(objective)
    {
    }

    // Rounds from the unrounded a_ and b_ each time, so errors do not build up from one trial to
    // the next. Only the quotients are written here; store() records the integer fractions and
    // flags.
    void apply(const Choice &c) const
    {
        for (size_t i = 0; i < a_.size(); i++)
            root.a[i] = static_cast<double>(numerator(a_[i], c.da, c.pa, static_cast<int>(i))) /
                        static_cast<double>(c.da);
        for (size_t i = 1; i < b_.size(); i++)
            root.b[i] =
                static_cast<double>(numerator(b_[i], c.db, c.pb, static_cast<int>(i) - 1)) /
                static_cast<double>(c.db);
    }

    void consider(const Choice &c)
    {
        apply(c);
        const double v = objective_();
        // Kept as a fallback, so that best() returns usable denominators even if no objective
        // value is accepted.
        if (!found_) {
            first_ = c;
            found_ = true;
        }
        // The strict comparison keeps the earliest of equal results, which makes the loop order in
        // iir_round() the tie-break. A NaN objective compares false and cannot win.
        if (v < best_) {
            best_ = v;
            best_choice_ = c;
            improved_ = true;
            printf("%10d %10u %10d %10u %10g\n", static_cast<int>(c.da), c.pa,
                   static_cast<int>(c.db), c.pb, v);
        }
    }

    // The winner; the first combination tried when none was below 9e99.
    Choice best() const { return improved_ ? best_choice_ : first_; }

private:
    const std::vector<double> &a_, &b_;
    const std::function<double()> &objective_;
    double best_ = 9e99;
    Choice best_choice_, first_;
    bool found_ = false, improved_ = false;
};

// Takes the unrounded coefficients again and recomputes the winner's numerators with the same bit
// numbering as Search::apply().
void store(const std::vector<double> &a, const std::vector<double> &b, const Choice &c)
{
    auto note = [](const std::string &text) {
        message(text);
        KES_CHECK(root.nextra < MAXEXTRA);
        root.extra.push_back(text);
        root.nextra++;
    };
    // Wider than int, since several 32-bit numerators can add up beyond the int range.
    long long abssum = 0;
    for (size_t i = 0; i < a.size(); i++) {
        root.anum[i] = numerator(a[i], c.da, c.pa, static_cast<int>(i));
        root.aden[i] = static_cast<int>(c.da);
        root.a[i] = static_cast<double>(root.anum[i]) / root.aden[i];
        // OR-ed in, so the other bits of the flag word survive.
        root.aflag[i] |= kCoefFraction;
        note(strf("a%d %20.10g # %d/%d", static_cast<int>(i), root.a[i], root.anum[i],
                  root.aden[i]));
        abssum += std::llabs(root.anum[i]);
    }
    printf("# abssum=%lld\n", abssum);
    abssum = 0;
    for (size_t i = 1; i < b.size(); i++) {
        root.bnum[i] = numerator(b[i], c.db, c.pb, static_cast<int>(i) - 1);
        root.bden[i] = static_cast<int>(c.db);
        root.b[i] = static_cast<double>(root.bnum[i]) / root.bden[i];
        root.bflag[i] |= kCoefFraction;
        note(strf("b%d %20.10g # %d/%d", static_cast<int>(i), root.b[i], root.bnum[i],
                  root.bden[i]));
        abssum += std::llabs(root.bnum[i]);
    }
    printf("# abssum=%lld\n", abssum);
}

}  // namespace

void iir_round(const std::function<double()> &objective)
{
    KES_CHECK(root.na >= 0 && root.na <= MAXCOEF && root.nb >= 0 && root.nb <= MAXCOEF);
    if (root.na > kMaxPatternBits || root.nb > kMaxPatternBits + 1)
        gerror2("iirround: at most %d a and %d b coefficients can be rounded (%d and %d given)",
                kMaxPatternBits, kMaxPatternBits + 1, root.na, root.nb);
    if (root.nb > 0)
        root.b[0] = 1;
    // Copies, because every trial overwrites root.a and root.b while the search still needs the
    // original values.
    const std::vector<double> a(root.a, root.a + root.na);
    const std::vector<double> b(root.b, root.b + root.nb);
    // Must come before any rounding: converting the floor of a NaN or an infinity to an integer is
    // undefined.
    for (int i = 0; i < root.na; i++)
        if (!std::isfinite(a[i]))
            gerror2("iirround: coefficient a%d is not a finite number (%g)", i, a[i]);
    for (int i = 1; i < root.nb; i++)
        if (!std::isfinite(b[i]))
            gerror2("iirround: coefficient b%d is not a finite number (%g)", i, b[i]);

    const bool same = root.samedenom != 0;
    const char *amax = same ? "max" : "maxa", *astep = same ? "step" : "stepa";
    const char *bmax = same ? "max" : "maxb", *bstep = same ? "step" : "stepb";
    const Range ra = denominator_range(a, 0, root.maxa, root.stepa, amax, astep, "a");
    const Range rb = denominator_range(b, 1, root.maxb, root.stepb, bmax, bstep, "b");
    // An empty set still has one pattern, 0, so the loops below run for the other set.
    const uint32_t na_patterns = 1u << a.size();
    const uint32_t nb_patterns = b.size() > 1 ? 1u << (b.size() - 1) : 1u;
    // A set without coefficients to round needs one denominator, not its
    // whole range.
    const bool round_a = !a.empty(), round_b = b.size() > 1;

    // The rounding directions alone may already be too many; the
    // denominator ranges are narrowed around their centres to fit the rest.
    const double patterns = static_cast<double>(na_patterns) * nb_patterns;
    // Computed in double because the product can exceed 32 bits. Twenty coefficients to round give
    // 1048576 patterns and are refused; nineteen give 524288, which leaves room for one
    // denominator.
    if (patterns > kMaxTrials)
        gerror2("iirround: %d a and %d b coefficients give %.0f combinations of rounding "
                "directions, more than the %.0f that can be tried: round fewer coefficients",
                static_cast<int>(a.size()), static_cast<int>(b.size()) - 1, patterns,
                kMaxTrials);
    auto report = [](const char *set, const Range &r, long long centre) {
        message2("iirround: the %s denominators are limited to %lld .. %lld (step %lld around "
                 "%lld) so that at most %.0f combinations are tried",
                 set, r.lo, r.hi, r.hi - centre, centre, kMaxTrials);
    };

    Search search(a, b, objective);
    Choice c;
    if (same) {
        // One denominator for both, from the range of the set whose sizes
        // leave the smaller denominators.
        const long long ca = ra.hi - root.stepa, cb = rb.hi - root.stepb;
        const bool use_b = round_b && (ca > cb || !round_a);
        Range r = use_b ? rb : ra;
        if (!round_a && !round_b)
            r.hi = r.lo;
        const long long centre = use_b ? cb : ca;
        // The quotient is at least 1 after the check on `patterns`. With 7 coefficients to round,
        // 128 patterns leave 7812 denominators.
        if (narrow(r, centre, std::floor(kMaxTrials / patterns)))
            report("common", r, centre);
        for (long long d = r.lo; d <= r.hi; d++)
            for (uint32_t pa = 0; pa < na_patterns; pa++)
                for (uint32_t pb = 0; pb < nb_patterns; pb++) {
                    c.da = c.db = d;
                    c.pa = pa;
                    c.pb = pb;
                    search.consider(c);
                }
    } else {
        Range sa = ra, sb = rb;
        if (!round_a)
            sa.hi = sa.lo;
        if (!round_b)
            sb.hi = sb.lo;
        const double pairs = std::floor(kMaxTrials / patterns);
        const double na_den = static_cast<double>(sa.hi - sa.lo + 1);
        const double nb_den = static_cast<double>(sb.hi - sb.lo + 1);
        if (na_den * nb_den > pairs) {
            // Share the allowance: the smaller range keeps what it has if
            // it fits under the square root.
            const double root2 = std::floor(std::sqrt(pairs));
            // With 7812 pairs allowed, root2 is 88. Sizes 201 and 101 both get 88, which narrow()
            // turns into 87 each, or 7569 pairs. Sizes 21 and 1001 leave a at 21 and give b 372,
            // narrowed to 371, or 7791 pairs.
            const double for_a = na_den <= root2 ? na_den : std::floor(pairs / std::min(nb_den, root2));
            const double for_b = std::floor(pairs / std::min(na_den, for_a));
            // Taken from ra and rb, since sa.hi or sb.hi may have been collapsed to the lower end
            // above.
            const long long centre_a = ra.hi - root.stepa, centre_b = rb.hi - root.stepb;
            if (narrow(sa, centre_a, for_a))
                report("a", sa, centre_a);
            if (narrow(sb, centre_b, for_b))
                report("b", sb, centre_b);
        }
        // On equal objectives this nesting favours the smallest da, then the lowest pa, then db,
        // then pb.
        for (long long da = sa.lo; da <= sa.hi; da++)
            for (uint32_t pa = 0; pa < na_patterns; pa++)
                for (long long db = sb.lo; db <= sb.hi; db++)
                    for (uint32_t pb = 0; pb < nb_patterns; pb++) {
                        c.da = da;
                        c.db = db;
                        c.pa = pa;
                        c.pb = pb;
                        search.consider(c);
                    }
    }
    const Choice best = search.best();
    // After the loops `root` holds the last combination tried, not the winner.
    search.apply(best);
    store(a, b, best);
}
