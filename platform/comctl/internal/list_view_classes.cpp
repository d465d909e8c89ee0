/*
 * Registers the window classes of the header and the list view when the flags ask for them, and
 * counts a request without that flag as success.
 */
#include "platform/comctl/internal/classes.h"

#include "platform/comctl/list_view.h"
#include "platform/comctl/internal/header.h"

namespace tavisk::comctl {

namespace {

bool registerClass(const char *Name, WNDPROC Proc, UINT Style) {
  WNDCLASS Class{};
  Class.style = CS_GLOBALCLASS | Style;
  Class.lpfnWndProc = Proc;
  Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  Class.lpszClassName = Name;
  if (RegisterClass(&Class))
    return true;
  // A class registered by an earlier call counts as success, so asking again does no harm.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

bool registerListViewClasses(DWORD Flags) {
  if (!(Flags & ICC_LISTVIEW_CLASSES))
    return true;
  bool Ok = registerClass(WC_HEADER, headerProc, CS_DBLCLKS);
  // The call stands before "&& Ok" so that the list view is registered even when the header was
  // refused.
  Ok = registerClass(WC_LISTVIEW, listViewProc, CS_DBLCLKS) && Ok;
  return Ok;
}

} // namespace tavisk::comctl
