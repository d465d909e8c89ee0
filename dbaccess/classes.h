// The module's four classes, for DllGetClassObject.
#pragma once

#include "dbaccess/dbaccess.h"

namespace dbaccess {

extern const tavisk::com::ClassEntry Classes[4];

} // namespace dbaccess
