// The fit record `ke`: the run's fit switches from the command line, the
// design objectives named by the input and, once fitting exists, the
// measured data, the parameters and the fitted function.
#pragma once

#include <string>
#include <vector>

struct Ke {
    // Switches of the command line.
    int nosimplex = 0, nomarq = 0, dsa = 0, crs = 0, truederivs = 0, fastderivs = 0;
    int nofit = 0, noplot = 0, random = 0, powell = 0, powell2 = 0;
    std::string initfile = "kes.ini";

    // Design objectives.
    int nminmargin = 0;
    std::vector<int> minmarginop;
    double minmargin = 15;   // degrees
    int mult = 0;            // 1: several unity-gain crossings of one loop are allowed
    int minnoise = 0;
    int mininputnoise = 0;
    double noisescale = 1;
    int mininput = 0;
    double mininputf1 = 0, mininputf2 = 0;

    int nparam = 0;
};

extern Ke ke;

// Resets the record except for the command-line switches and the init file
// name, which are set before the record is initialised.
void ke_init();
