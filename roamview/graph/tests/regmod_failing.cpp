// A component file whose registration reports failure, as when the user
// may not write the registry.
#include "platform/kernel/types.h"

TAVISK_EXPORT HRESULT DllRegisterServer() { return static_cast<HRESULT>(0x80070005u); }
