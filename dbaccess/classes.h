// The module's four classes, for DllGetClassObject, and the type library
// of their interfaces.
#pragma once

#include "dbaccess/dbaccess.h"

#include "platform/com/typeinfo.h"

namespace dbaccess {

extern const tavisk::com::ClassEntry Classes[4];
const tavisk::com::TypeLibraryDescription &typeLibrary();

} // namespace dbaccess
