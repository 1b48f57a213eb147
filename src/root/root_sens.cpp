// Sensitivities of a root-mode transfer function.
#include "root/root_sens.h"

#include <complex>

#include "common/format.h"
#include "common/messages.h"
#include "common/sens_table.h"
#include "root/root_record.h"
#include "root/root_response.h"

namespace {

// Registers the addresses of the values in `root` with the sensitivity table, which can then vary
// them in place while the function is evaluated again. setup_rsens must come first; rsens_update
// then serves one swept frequency per call and rsensout closes the sweep, both checking `active`.
bool active = false;
int sort_measure = SENS_ABS;

// The function the sweep tabulates.
std::complex<double> tabulated(double f)
{
    return root.rndgen == 2 ? alias_sum_root(f) : compute_one_root(f);
}

}  // namespace

int setup_rsens(int measure)
{
    sens_clear();
    if (root.factorset)
        sens_add("factor", {&root.factor});
    if (root.ffactorset)
        sens_add("ffactor", {&root.ffactor});
    if (root.delayset)
        sens_add("delay", {&root.delay});
    // The first pass lists the poles, the second the zeros, under the same naming scheme.
    for (int pole = 1; pole >= 0; pole--) {
        const int n = pole ? root.npole : root.nzero;
        for (int j = 0; j < n; j++) {
            PoleZero &pz = pole ? root.pole[j] : root.zero[j];
            const char *kind = pole ? "pole" : "zero";
            sens_add(strf("%s%d:f", kind, j), {&pz.f});
            // Only an entry with d == 2 has a q to vary.
            if (pz.d == 2)
                sens_add(strf("%s%d:q", kind, j), {&pz.q});
        }
    }
    for (int i = 0; i < root.na; i++)
        sens_add(strf("a%d", i), {&root.a[i]});
    for (int i = root.rmode == 2 ? 1 : 0; i < root.nb; i++)
        sens_add(strf("b%d", i), {&root.b[i]});
    const int n = static_cast<int>(sens_entries().size());
    if (n == 0)
        gerror("sens: the transfer function has no value to vary");
    // Kept until rsensout, which sorts by it after the sweep.
    sort_measure = measure;
    active = true;
    return n;
}

bool rsens_active()
{
    return active;
}

void rsens_reset()
{
    active = false;
    sens_clear();
}

void rsens_update(double f)
{
    KES_CHECK(active);
    // The callback reads `root` anew at the same f, so it sees whatever value the table has
    // changed at that moment.
    sens_update(f, tabulated(f), [f] { return tabulated(f); });
}

void rsensout(int nfreq, double fmax)
{
    KES_CHECK(active);
    sensout(sort_measure, nfreq, fmax);
}
