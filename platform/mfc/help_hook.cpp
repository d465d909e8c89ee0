// The one place the class library reaches the platform's help calls. They
// belong to the shell family, which a program links when it shows help; the
// references are weak so programs without help need not link it.
#include "platform/mfc/help_hook.h"

extern "C" {
__attribute__((weak)) BOOL WinHelp(HWND Owner, LPCSTR File, UINT Command, ULONG_PTR Data);
__attribute__((weak)) HWND HtmlHelp(HWND Caller, LPCSTR File, UINT Command, DWORD_PTR Data);
}

namespace tavisk::mfc {

bool showWinHelp(HWND Owner, LPCSTR File, UINT Command, ULONG_PTR Data) {
  return &::WinHelp && ::WinHelp(Owner, File, Command, Data);
}

bool showHtmlHelp(HWND Owner, LPCSTR File, UINT Command, DWORD_PTR Data) {
  if (!&::HtmlHelp)
    return false;
  ::HtmlHelp(Owner, File, Command, Data);
  return true;
}

} // namespace tavisk::mfc
