// The scriptable side of MessageBox lives in testing.h, for tests and a
// display backend alike.
#pragma once

#include "platform/kernel/testing.h"
