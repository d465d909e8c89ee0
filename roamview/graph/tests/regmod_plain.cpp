// A library that is no component: it loads, but has no registration entry.
#include "platform/kernel/types.h"

TAVISK_EXPORT int PlainValue() { return 7; }
