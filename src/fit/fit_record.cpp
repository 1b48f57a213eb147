// The one fit record of a run, and its start and final points.
#include "fit/fit_record.h"

Ke ke;
FitPoint pstart, pfinal;

void ke_init()
{
    Ke fresh;
    fresh.nosimplex = ke.nosimplex;
    fresh.nomarq = ke.nomarq;
    fresh.dsa = ke.dsa;
    fresh.crs = ke.crs;
    fresh.truederivs = ke.truederivs;
    fresh.fastderivs = ke.fastderivs;
    fresh.nofit = ke.nofit;
    fresh.noplot = ke.noplot;
    fresh.random = ke.random;
    fresh.powell = ke.powell;
    fresh.powell2 = ke.powell2;
    fresh.initfile = ke.initfile;
    ke = fresh;
    pstart = FitPoint();
    pfinal = FitPoint();
}
