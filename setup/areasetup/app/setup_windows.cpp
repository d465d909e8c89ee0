/*
 * Runs the setup window chosen at startup, either the area dialog or the scan wizard, and hands
 * back its modal result; unless TAVISK_UI is exactly "driven" it shows neither and returns
 * IDCANCEL.
 */
#include "setup/areasetup/app/setup_windows.h"

#include "setup/areasetup/app/area_dlg.h"
#include "setup/areasetup/app/setup_sheet.h"

#include "lookup/qualtab/qualtab.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace areasetup {

namespace {

bool somebodyAnswers() {
  const char *Mode = std::getenv("TAVISK_UI");
  return Mode && std::strcmp(Mode, "driven") == 0;
}

} // namespace

INT_PTR runSetupWindow(SetupWindow Window, bool FirstSetup) {
  if (!somebodyAnswers()) {
    std::fprintf(stderr, "areasetup: nobody to answer the set-up (TAVISK_UI is not \"driven\"): cancelled\n");
    return IDCANCEL;
  }
  if (Window == SetupWindow::AreaDialog) {
    CAreaDlg Dialog(QualtabGetCountryCode(), FirstSetup);
    return Dialog.DoModal();
  }
  // The scan page's progress bar.
  INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_PROGRESS_CLASS};
  // The progress bar's class must be registered before page 2's dialog is created, or that
  // creation fails.
  InitCommonControlsEx(&Controls);
  CTVSetupSheet Sheet(FirstSetup);
  return Sheet.Run();
}

} // namespace areasetup
