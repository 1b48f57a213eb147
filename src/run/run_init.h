// Defaults of the global records before the settings and the input are read.
#pragma once

// Resets the circuit, fit and root-mode records (keeping the command-line
// switches) and seeds the random generator with the run's seed.
void init();
