// CSchedmgrApp: the application object of the "schedmgr" program. It loads
// the manager's resource library, registers with the outside system-event
// hook, lets only one manager run (a second start hands its words to the
// running one), refuses to run while the area set-up program runs, makes the
// Rostrel window its main window and starts the network server hidden.
#pragma once

#include "schedmgr/app/dialog_ui.h"
#include "schedmgr/app/outside_objects.h"
#include "schedmgr/app/rostrel_wnd.h"
#include "schedmgr/rec_app.h"

#include "common/session_ticket.h"
#include "platform/mfc/mfc.h"

#include <memory>
#include <string>
#include <vector>

namespace schedmgr {

class CSchedmgrApp : public CWinApp, public IRecApp {
public:
  CSchedmgrApp();
  ~CSchedmgrApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // IRecApp.
  HWND mainWindow() override;
  HWND mainDialog() override;
  void raiseRecordingPriority() override;
  void restoreRecordingPriority() override;

  CSchedmgrWnd *rostrel() { return Window.get(); }

  // The words of the command line: string 800 (exact) and 802 ("/exit",
  // without regard to case).
  enum class Word { None, Switch, Exit };
  static Word wordOf(const std::vector<std::string> &Arguments, const std::string &SwitchWord,
                     const std::string &ExitWord);

private:
  bool handOverToRunningManager(Word Said);
  void startServer();

  // Taken with the application object, before InitInstance.
  CSrvTicket Ticket;
  HANDLE ManagerMutexHandle = nullptr;
  HANDLE ServerSeenHandle = nullptr;
  HMODULE ResourceLibrary = nullptr;
  SystemEventRegistration Hook;
  bool ComStarted = false;
  DWORD RecordingPriority = NORMAL_PRIORITY_CLASS;
  std::unique_ptr<CSchedmgrWnd> Window;
  std::unique_ptr<DialogUi> Dialogs;
  std::atomic<HWND> MainHandle{nullptr};
};

} // namespace schedmgr
