// The one root-mode record of a run.
#include "root/root_record.h"

Root root;

void root_init()
{
    root = Root();
}
