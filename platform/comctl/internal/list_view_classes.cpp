#include "platform/comctl/internal/classes.h"

namespace tavisk::comctl {

// No classes of this group yet.
bool registerListViewClasses(DWORD) { return true; }

} // namespace tavisk::comctl
