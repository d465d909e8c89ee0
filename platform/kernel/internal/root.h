// The machine root (machine.h): the host folder that holds this machine's
// registry, drives and named objects. The calls are public for the machine
// set-up command and tests; the kernel's other families reach it here.
#pragma once

#include "platform/kernel/machine.h"
