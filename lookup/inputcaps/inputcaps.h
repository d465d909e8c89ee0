// inputcaps: which video inputs the capture hardware offers, as the model's
// driver settings describe them. Read once when the library is loaded; each
// export answers 1 or 0.
#pragma once

#include "platform/kernel/types.h"

TAVISK_EXPORT int bHasAnalogRear(void);
TAVISK_EXPORT int bHasAnalogFront(void);
TAVISK_EXPORT int bHasDigital(void);
