// The kernel family's umbrella header: suite code includes this, never POSIX.
#pragma once

#include "platform/kernel/types.h"
#include "platform/kernel/errors.h"
