/*
 * Records each HtmlHelp and WinHelp call through recordHelp and returns a fixed answer, reading
 * Data as a number or a string according to the command.
 */
#include "platform/shell/help.h"

#include "platform/shell/internal/records.h"

#include <cstring>

using namespace tavisk::shell;

extern "C" {

HWND HtmlHelp(HWND Caller, LPCSTR File, UINT Command, DWORD_PTR Data) {
  HelpRecord R;
  R.Html = true;
  R.Owner = Caller;
  R.File = File ? File : "";
  R.Command = Command;
  // HH_HELP_FINDER shares its value with HH_DISPLAY_TOPIC, so non-null Data passed with it is also
  // read as a string.
  if (Command == HH_HELP_CONTEXT)
    R.Context = Data;
  else if (Command == HH_DISPLAY_TOPIC && Data)
    // A topic path within the help file; bounded, as it comes from a caller.
    R.Topic.assign(reinterpret_cast<LPCSTR>(Data),
                   ::strnlen(reinterpret_cast<LPCSTR>(Data), MAX_PATH * 4));
  recordHelp(R);
  return nullptr;
}

BOOL WinHelp(HWND Owner, LPCSTR File, UINT Command, ULONG_PTR Data) {
  HelpRecord R;
  R.Owner = Owner;
  R.File = File ? File : "";
  R.Command = Command;
  if (Command == HELP_CONTEXT || Command == HELP_CONTEXTPOPUP)
    R.Context = Data;
  recordHelp(R);
  return TRUE;
}

} // extern "C"
