#include "platform/comctl/internal/classes.h"

#include "platform/comctl/init.h"
#include "platform/comctl/internal/tab_control.h"

namespace tavisk::comctl {

// Property sheets are dialogs; their one class of their own is the tab
// control.
bool registerPropertySheetClasses(DWORD Flags) {
  if (!(Flags & ICC_TAB_CLASSES))
    return true;
  return registerTabControlClass();
}

} // namespace tavisk::comctl
