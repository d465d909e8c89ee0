/*
 * Opens and closes HTML Help, reading the file's path from the registry at each request.
 */
#include "tvserver/app/help_file.h"

#include "tvserver/app/registry_value.h"
#include "tvserver/app/server_app.h"

#include "platform/shell/help.h"

namespace tvserver {

namespace {

constexpr DWORD DefaultTopic = 1000;

} // namespace

void showHelp(HWND Caller, DWORD Context) {
  auto File = readRegText(HKEY_LOCAL_MACHINE, SuiteKey, "helppath", 259);
  // The low word picks the topic: 0x20005 opens 5, and 0x10000 opens 0, not the default.
  const DWORD Topic = Context ? (Context & 0xFFFF) : DefaultTopic;
  HtmlHelp(Caller, File ? File->c_str() : "", HH_HELP_CONTEXT, Topic);
}

void closeHelp() { HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0); }

} // namespace tvserver
