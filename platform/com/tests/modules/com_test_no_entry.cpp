// A module that a class names as its server but that exports no
// DllGetClassObject.
#include "platform/kernel/types.h"

TAVISK_EXPORT int ComTestNoEntry() { return 1; }
