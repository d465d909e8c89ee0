/*
 * Registers the window classes of the common controls, group by group as the flags ask; the call
 * without arguments asks for the ICC_WIN95_CLASSES set.
 */
#include "platform/comctl/init.h"

#include "platform/comctl/internal/classes.h"

using namespace tavisk::comctl;

void InitCommonControls() {
  INITCOMMONCONTROLSEX Init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&Init);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *Init) {
  if (!Init || Init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Every group is asked, so one failing still registers the others.
  bool Ok = registerListViewClasses(Init->dwICC);
  // The call stands left of &&, so it runs even when Ok is already false.
  Ok = registerBarClasses(Init->dwICC) && Ok;
  Ok = registerPropertySheetClasses(Init->dwICC) && Ok;
  return Ok ? TRUE : FALSE;
}
