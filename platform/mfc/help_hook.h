// The platform's help calls as the class library reaches them: false when
// the program does not have them (the shell family is not loaded).
#pragma once

#include "platform/user/user.h"

namespace tavisk::mfc {
bool showWinHelp(HWND Owner, LPCSTR File, UINT Command, ULONG_PTR Data);
bool showHtmlHelp(HWND Owner, LPCSTR File, UINT Command, DWORD_PTR Data);
// While AfxMessageBox shows a box with a help id: asks the application's
// WinHelp for it (true), else false.
bool showPromptHelp();
} // namespace tavisk::mfc
