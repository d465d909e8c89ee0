// What DllRegisterServer writes: the four classes (ProgIDs with CurVer,
// version-independent ProgIDs, CLSID keys naming the module's suite path,
// threading model "Apartment", the type library) and the type library's own
// keys with its four interfaces. DllUnregisterServer removes both.
#pragma once

#include "platform/com/com.h"

#include <string>

namespace dbaccess {

HRESULT registerModule(const std::string &ModulePath);
HRESULT unregisterModule();

} // namespace dbaccess
