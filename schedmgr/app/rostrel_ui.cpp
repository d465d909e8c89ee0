#include "schedmgr/app/rostrel_ui.h"

#include "platform/user/user.h"

namespace schedmgr {

// The log keeps what a notice window would have shown.
void PlainRostrelUi::notice(const std::string &Text, bool) { Log.LogNotice(Text); }

void PlainRostrelUi::modalNotice(const std::string &Text) { Log.LogNotice(Text); }

int PlainRostrelUi::messageBox(HWND Owner, const std::string &Text, const std::string &Caption, UINT Style) {
  return MessageBox(Owner, Text.c_str(), Caption.c_str(), Style);
}

} // namespace schedmgr
