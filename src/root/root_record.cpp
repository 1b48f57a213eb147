// The one root-mode record of a run.
#include "root/root_record.h"

#include "root/root_sweep.h"

Root root;

void root_init()
{
    root = Root();
    root_output_reset();
}
