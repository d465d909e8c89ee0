// The header control's window procedure, registered with the list view's
// classes.
#pragma once

#include "platform/user/user.h"

namespace tavisk::comctl {

LRESULT CALLBACK headerProc(HWND Header, UINT Message, WPARAM W, LPARAM L);
LRESULT CALLBACK listViewProc(HWND List, UINT Message, WPARAM W, LPARAM L);

} // namespace tavisk::comctl
