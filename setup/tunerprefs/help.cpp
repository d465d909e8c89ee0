/*
 * Keeps the help file's path in a mutex-guarded string that closeHelpWindows refreshes from the
 * registry and showHelp reads, so closeHelpWindows has to run first for showHelp to have a path.
 */
#include "setup/tunerprefs/help.h"

#include "setup/common/reg_values.h"

#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

#include <mutex>
#include <string>

namespace tunerprefs {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
// The viewer may never say its windows are gone: the wait has an end.
constexpr int CloseWaitSteps = 50;
constexpr DWORD CloseWaitStepMs = 100;

std::mutex PathLock;
std::string HelpFile;

// Returns a copy, so the lock is not held while the help viewer is called.
std::string helpFile() {
  std::lock_guard<std::mutex> Guard(PathLock);
  return HelpFile;
}

} // namespace

void closeHelpWindows() {
  // A missing value, or one of a single character or less, leaves the earlier path in place.
  if (auto Path = areatables::readRegString(SuiteKey, "HelpPath", 260); Path && Path->size() > 1) {
    std::lock_guard<std::mutex> Guard(PathLock);
    HelpFile = *Path;
  }
  const std::string File = helpFile();
  HWND Viewer = HtmlHelp(nullptr, File.c_str(), HH_CLOSE_ALL, 0);
  for (int I = 0; Viewer && IsWindow(Viewer) && I < CloseWaitSteps; ++I)
    Sleep(CloseWaitStepMs);
}

void showHelp(UINT Context) {
  const std::string File = helpFile();
  if (Context)
    HtmlHelp(nullptr, File.c_str(), HH_HELP_CONTEXT, Context & 0xFFFF);
  else
    HtmlHelp(nullptr, File.c_str(), HH_DISPLAY_TOPIC, 0);
}

} // namespace tunerprefs
