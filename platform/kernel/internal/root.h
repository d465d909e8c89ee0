// The machine root (machine.h): the host folder that holds this machine's
// registry, drives and named objects. The calls are public for the machine
// set-up command and tests; the kernel's other families reach it here.
//
// One of the kernel's seams with the platform's other families (waits,
// clocks, the shared object table, the machine root: wait.h, clock.h,
// shared_table.h, root.h), which the user and net families build on and the
// later ones will. Only platform/ includes it (cmake/check_seam.sh).
#pragma once

#include "platform/kernel/machine.h"
