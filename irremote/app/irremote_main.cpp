// The remote-control driver's program: one copy per session, its texts and
// its main window from the suite's resource library, and the hidden main
// window run as a modal dialog for the rest of the process's life.
#include "irremote/main_window.h"
#include "irremote/registry_read.h"
#include "irremote/startup.h"

#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"
#include "platform/user/user.h"

#include <memory>
#include <string>

namespace {

using namespace irremote;

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr int MainDialog = 8003;
constexpr int ListBoxId = 8127, KeyFieldId = 8102, CategoryFieldId = 8100;
constexpr UINT_PTR HideTimerId = 1002;
constexpr WPARAM HideLaterCommand = 35201;

HMODULE Resources = nullptr;
IrremoteLog TheLog;
std::unique_ptr<MainWindow> TheWindow;
int HideTicks = 0;

// LoadString returns 0 for a missing string, so the fallback serves both that case and a library
// that did not load. Longer texts are cut to the buffer.
std::string resourceText(UINT Id, const char *Fallback) {
  char Text[256] = {};
  return Resources && LoadStringA(Resources, Id, Text, sizeof Text) > 0 ? std::string(Text)
                                                                        : std::string(Fallback);
}

INT_PTR CALLBACK mainDialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_INITDIALOG) {
    TheWindow = std::make_unique<MainWindow>(Dialog, TheLog);
    TheWindow->Resources = Resources;
    HWND List = GetDlgItem(Dialog, ListBoxId);
    TheWindow->ListLine = [List](const std::string &Line) {
      // Index -1 appends the line even in a sorted list box, where LB_ADDSTRING would sort it in.
      SendMessageA(List, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Line.c_str()));
    };
    // A modal dialog is made visible after WM_INITDIALOG returns, so hiding it here would not
    // last. It is shrunk to nothing at once, then hidden by the timer's ticks; the posted command
    // goes on to handleMessage.
    if (profileInt("ShowWindow", 0) == 0) {
      MoveWindow(Dialog, 0, 0, 0, 0, FALSE);
      SetTimer(Dialog, HideTimerId, 1000, nullptr);
      PostMessageA(Dialog, WM_COMMAND, HideLaterCommand, 0);
    }
    TheWindow->initialise();
    return TRUE;
  }
  // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG has created the window
  // object.
  if (!TheWindow)
    return FALSE;
  if (Message == WM_TIMER && WParam == HideTimerId) {
    // The timer ticks once a second and is stopped at tick 101, so a window shown again in that
    // time is hidden at the next tick.
    if (++HideTicks > 100)
      KillTimer(Dialog, HideTimerId);
    ShowWindow(Dialog, SW_HIDE);
    return TRUE;
  }
  if (Message == WM_CLOSE) {
    EndDialog(Dialog, 0);
    return TRUE;
  }
  if (Message == WM_DESTROY) {
    TheWindow->onDestroy();
    return FALSE;
  }
  LRESULT Result = 0;
  if (TheWindow->handleMessage(Message, WParam, LParam, Result)) {
    // A dialog procedure returns just whether it handled the message; the real result has to be
    // stored in the dialog.
    SetWindowLongPtrA(Dialog, DWLP_MSGRESULT, Result);
    return TRUE;
  }
  return FALSE;
}

} // namespace

int main(int Argc, char **Argv) {
  const auto ResourcePath = readRegistryString(HKEY_LOCAL_MACHINE, SuiteKey, "RESOURCEPATH");
  // Without the suite's registry entry the program ends silently.
  if (!ResourcePath)
    return 0;
  Resources = LoadLibraryA(ResourcePath->c_str());
  // The settings sheets' pages and texts come from the suite's library.
  if (Resources)
    AfxSetResourceHandle(Resources);

  std::string CommandLine;
  // Arguments are joined by single spaces: "a" and "b" become "a b".
  for (int I = 1; I < Argc; ++I)
    CommandLine += (I > 1 ? " " : "") + std::string(Argv[I]);
  SwitchTexts Texts;
  Texts.Quit = resourceText(8009, Texts.Quit.c_str());
  Texts.PadmoteSheet = resourceText(8018, Texts.PadmoteSheet.c_str());
  Texts.RemoconSheet = resourceText(8043, Texts.RemoconSheet.c_str());
  InstanceTicket Ticket;
  // Claimed before any window exists. Ticket stays in scope until main returns, past the end of
  // the dialog.
  if (!claimStart(CommandLine, Texts, Ticket))
    return 0;

  const auto Help = readRegistryString(HKEY_LOCAL_MACHINE, SuiteKey, "helppath");
  // A missing help file brings up a message, and the start goes on.
  if (!Help || !programFileExists(*Help))
    MessageBoxA(nullptr, resourceText(8039, "").c_str(), "irremote", MB_OK);

  DialogBoxParamA(Resources, MAKEINTRESOURCE(MainDialog), nullptr, mainDialogProc, 0);
  // The window object keeps the library's handle, so it goes before the library is freed.
  TheWindow.reset();
  AfxSetResourceHandle(nullptr);
  if (Resources)
    FreeLibrary(Resources);
  return 0;
}
