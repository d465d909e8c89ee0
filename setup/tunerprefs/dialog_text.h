// Small helpers the library's dialogs share: strings of the resource
// library and the warning boxes the channel dialogs show.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace tunerprefs {

std::string loadText(UINT Id);
// A message box over Owner with texts Text and Caption (string ids).
int showMessage(CWnd &Owner, UINT Text, UINT Caption, UINT Type);
// The text of a dialog's control.
std::string controlText(const CWnd &Dialog, int Control);

} // namespace tunerprefs
