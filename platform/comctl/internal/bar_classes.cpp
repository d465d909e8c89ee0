/*
 * Registers the window classes of the bar-like controls from one table that pairs each class with
 * the flags that ask for it. A new control of this kind needs only a new row.
 */
#include "platform/comctl/internal/bar_support.h"
#include "platform/comctl/internal/classes.h"

namespace tavisk::comctl {

namespace {

struct BarClass {
  DWORD Flags; // the InitCommonControlsEx flags that ask for it
  const char *Name;
  WNDPROC Proc;
  UINT Style;
  HBRUSH Background;
};

const BarClass BarClasses[] = {
    {ICC_BAR_CLASSES, TRACKBAR_CLASS, trackbarProc, CS_GLOBALCLASS, nullptr},
    {ICC_BAR_CLASSES, TOOLTIPS_CLASS, tooltipProc, CS_GLOBALCLASS | CS_SAVEBITS, nullptr},
    {ICC_BAR_CLASSES, STATUSCLASSNAME, statusBarProc, CS_GLOBALCLASS | CS_DBLCLKS, nullptr},
    {ICC_BAR_CLASSES, TOOLBARCLASSNAME, toolbarProc, CS_GLOBALCLASS | CS_DBLCLKS, nullptr},
    {ICC_UPDOWN_CLASS, UPDOWN_CLASS, upDownProc, CS_GLOBALCLASS, nullptr},
    {ICC_PROGRESS_CLASS, PROGRESS_CLASS, progressProc, CS_GLOBALCLASS, nullptr},
    {ICC_DATE_CLASSES, DATETIMEPICK_CLASS, dateTimeProc, CS_GLOBALCLASS | CS_DBLCLKS, nullptr},
};

} // namespace

bool registerBarClasses(DWORD Flags) {
  bool Ok = true;
  for (const BarClass &C : BarClasses) {
    // One shared bit is enough, and one flag can bring several classes: ICC_BAR_CLASSES registers
    // four.
    if (!(Flags & C.Flags))
      continue;
    WNDCLASS Class{};
    // Registering a name twice would fail, so this check lets callers repeat or overlap their
    // requests.
    if (GetClassInfo(nullptr, C.Name, &Class))
      continue; // registered by an earlier call
    Class.style = C.Style;
    Class.lpfnWndProc = C.Proc;
    Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    Class.hbrBackground = C.Background;
    Class.lpszClassName = C.Name;
    // A failure is remembered but doesn't stop the loop, so the remaining classes are still
    // registered.
    if (!RegisterClass(&Class))
      Ok = false;
  }
  return Ok;
}

} // namespace tavisk::comctl
