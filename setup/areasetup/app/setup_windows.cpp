#include "setup/areasetup/app/setup_windows.h"

#include "setup/areasetup/app/area_dlg.h"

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
  std::fprintf(stderr, "areasetup: the scan wizard is not available: cancelled\n");
  return IDCANCEL;
}

} // namespace areasetup
