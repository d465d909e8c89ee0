// CWizardApp: the library object of the wizard. It loads the resource
// library at start and keeps the values of the one call that runs: the
// mode text, the argument and the sheet. RunWizard is what both entry
// points do.
#pragma once

#include "schedwiz/rw_sheet.h"

#include "platform/kernel/kernel.h"

#include <string>

namespace schedwiz {

// The result of a call that could not prepare its sheet.
inline constexpr int WizardNotPrepared = 0;

class CWizardApp {
public:
  // Reads "helppath" and "RESOURCEPATH", and loads the wizard's resource
  // library from the folder of the latter.
  bool InitInstance();
  void ExitInstance();
  // Opens the help file at a context (HELP_CONTEXT) or its default topic.
  void WinHelp(DWORD_PTR Data, UINT Command);

  HMODULE resourceLibrary() const { return ResourceLibrary; }
  const std::string &helpPath() const { return HelpPath; }
  CRwSheet *currentSheet() const { return CurrentSheet; }
  const WizardCall &call() const { return Call; }

  // One modal run of the wizard: parent (null: none), mode and argument.
  int Run(HWND Parent, const char *ModeText, const char *Argument);

private:
  std::string HelpPath;
  HMODULE ResourceLibrary = nullptr;
  WizardCall Call;
  CRwSheet *CurrentSheet = nullptr;
};

CWizardApp &theWizardApp();

} // namespace schedwiz
