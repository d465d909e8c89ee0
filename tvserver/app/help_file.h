// The program's help: the HTML Help file that "helppath" names, opened by
// context.
#pragma once

#include "platform/user/user.h"

namespace tvserver {

// Opens topic Context & 0xFFFF; a request without a context opens 1000.
void showHelp(HWND Caller, DWORD Context);
// Closes every help window the program opened.
void closeHelp();

} // namespace tvserver
