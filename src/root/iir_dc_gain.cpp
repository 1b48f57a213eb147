// a0 from the wanted dc gain.
#include "root/iir_dc_gain.h"

#include "root/root_record.h"

void iirgainadjust()
{
    double bsum = 1;
    for (int i = 1; i < root.nb && i < MAXCOEF; i++)
        bsum += root.b[i];
    double asum = 0;
    for (int i = 1; i < root.na && i < MAXCOEF; i++)
        asum += root.a[i];
    root.a[0] = root.iirdcgain_val * bsum - asum;
    if (root.na < 1)
        root.na = 1;
    // A fraction no longer describes the new value.
    if ((root.aflag[0] & kCoefFraction) &&
        !(root.aden[0] != 0 && static_cast<double>(root.anum[0]) / root.aden[0] == root.a[0]))
        root.aflag[0] &= static_cast<uint16_t>(~kCoefFraction);
}
