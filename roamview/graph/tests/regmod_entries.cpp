// A component file whose registration works and whose unregistration
// reports failure.
#include "platform/kernel/types.h"

TAVISK_EXPORT HRESULT DllRegisterServer() { return 0; }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return static_cast<HRESULT>(0x80004005u); }
