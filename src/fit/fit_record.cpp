// The one fit record of a run, and its start and final points.
#include "fit/fit_record.h"

Ke ke;
FitPoint pstart, pfinal;

void ke_init()
{
    ke = Ke();
    pstart = FitPoint();
    pfinal = FitPoint();
}
