// The wizard's two entry points, found by name, and the library's start
// and end.
#include "schedwiz/wizard_app.h"

TAVISK_EXPORT int StartWiz3(HWND Parent, const char *Mode, const char *Argument) {
  return schedwiz::theWizardApp().Run(Parent, Mode, Argument);
}

TAVISK_EXPORT int StartWiz(const char *Mode, const char *Argument) {
  return schedwiz::theWizardApp().Run(nullptr, Mode, Argument);
}

TAVISK_EXPORT BOOL DllMain(HINSTANCE, DWORD Reason, LPVOID) {
  if (Reason == DLL_PROCESS_ATTACH)
    return schedwiz::theWizardApp().InitInstance() ? TRUE : FALSE;
  if (Reason == DLL_PROCESS_DETACH)
    schedwiz::theWizardApp().ExitInstance();
  return TRUE;
}
