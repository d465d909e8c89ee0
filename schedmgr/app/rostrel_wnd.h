// CSchedmgrWnd: the manager's hidden main window "Rostrel". It owns the
// task list and the scheduler, the recording thread, the wake-up library
// binding and the power call, keeps the tray icon, and takes what other
// programs, the recording thread and the dialogs send the manager. Closing
// it ends the program.
//
// The tray icon and its clicks come from CTrayIconWnd: a right click opens
// the context menu, a double click the main dialog, a single click nothing.
//
// Everything runs on the window's thread. The recording thread reaches it
// only by messages (WM_RESERVE_REC_ENDED is sent, the rest posted). What it
// shows goes through RostrelUi; what the scheduler shows or arms comes in
// through ManagerServices, which the window implements.
#pragma once

#include "schedmgr/app/power_ctrl.h"
#include "schedmgr/app/rostrel_ids.h"
#include "schedmgr/app/rostrel_ui.h"
#include "schedmgr/log_file.h"
#include "schedmgr/rec_app.h"
#include "schedmgr/rec_thread.h"
#include "schedmgr/sched/manager_services.h"
#include "schedmgr/sched/recorder.h"
#include "schedmgr/sched/scheduler.h"
#include "schedmgr/sched/task_list.h"
#include "schedmgr/ui/tray_icon_wnd.h"
#include "schedmgr/wake/wake_clock.h"

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace schedmgr {

class CSchedmgrWnd : public ui::CTrayIconWnd, public ManagerServices {
public:
  // App: the program around the recording thread. Ui: null for the plain
  // one.
  CSchedmgrWnd(IRecApp &App, RostrelUi *Ui = nullptr);
  ~CSchedmgrWnd() override;

  // The hidden top-level window; false when it could not be made (or its
  // recording thread could not start).
  bool createWindow();

  void setUi(RostrelUi *NewUi) { Ui = NewUi ? NewUi : &Plain; }
  RostrelUi &ui() { return *Ui; }

  // State the dialogs and tests read.
  CTaskList &taskList() { return *Tasks; }
  CScheduler &scheduler() { return *Scheduler; }
  CRecThread *recThread() { return Thread.get(); }
  CPowerCtrl &powerCtrl() { return Power; }
  CWakeClock &wakeClock() { return Wake; }
  std::recursive_mutex &dialogLock() { return DialogLock; }
  int powerMode() const { return PowerMode; }
  void setPowerMode(int Mode) { PowerMode = Mode != 0; }
  bool wakeLibraryPresent() const { return WakeLibrary; }
  void setStandbyDlgOn(bool On) { StandbyDlgOn = On; }
  bool wokenForTask() const { return WokenForTask; }
  bool autoSuspend() const { return AutoSuspend; }
  bool wakeBoot() const { return WakeBoot; }
  int64_t armedResumeTime() const { return ArmedResume; }
  bool logOff() const { return LogOff; }
  const std::string &helpPath() const { return HelpPath; }

  // The conditions of the handlers.
  bool mayQuit();
  bool powerAllowed();
  bool viewerRuns() const;
  // The user did something: the wake-up boot no longer counts and a
  // return to standby is called off (notice 508).
  void userActivity();

  // Notices and message boxes by resource id.
  void notice(UINT Id);
  void errorNotice(UINT Id, int64_t Value);
  void modalNotice(UINT Id);
  int messageBox(UINT Id, UINT Style);

  // The power side (rostrel_power.cpp).
  void OnPowerAction();
  LRESULT OnPowerBroadcast(WPARAM Event, LPARAM Data);
  void OnWakeInit();
  void OnStandbyRequest();
  void OnBackToStandby();
  int ArmWakeClock(int Margin);
  int SuspendTowards(int64_t T);
  BOOL SuspendNow();
  // Setting rule and driver rule of the power mode (1 standby, 0 hibernate).
  int settingPowerMode();
  int driverPowerMode();

  // ManagerServices.
  void showNotice(const std::string &Text) override;
  void showErrorNotice(UINT Id) override;
  bool recordingSoonOpen() override;
  void showRecordingSoon(RecSoonKind Kind, int64_t Deadline) override;
  void setRecordingSoonDeadline(int64_t Deadline) override;
  void closeRecordingSoon() override;
  void showReservationCheck(DWORD ReserveID) override;
  void setTrayIcon(UINT IconId, const std::string &Tooltip, bool Modify) override;
  void addTrayIcon(UINT IconId, const std::string &Tooltip) override;
  void armWakeUp(int Margin) override;
  void refillMainList() override;
  void updateItemStage(DWORD Kind, DWORD ReserveID) override;
  void tryReturnToStandby() override;
  void writeHaveReserve(DWORD Count) override;

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  void OnTrayRightClick() override;
  void OnTrayDoubleClick() override;
  // The tray's double-click timer first, then the scheduler's timers.
  void OnTimer(UINT_PTR nIDEvent) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

private:
  int onCreate();
  void onDestroy();
  void onExit();
  void quit();
  void stopRecording(bool Ask, bool Log);
  void stopAndWait();
  LRESULT onQueryEndSession();
  void onEndSession(bool Ending);
  void onFatalError(WPARAM Code);
  void onReserveRecEnded(LPARAM EndCode);
  void onDatabaseNotice(LPARAM Notice);
  void contextMenu();
  void onPowerSettings();
  void onExitRequest();
  void closeThread();
  void readSettings();
  void setScheduleTimer(bool On);
  void help(UINT Command, DWORD_PTR Data);
  DWORD hardwareValue1();

  IRecApp &App;
  PlainRostrelUi Plain;
  RostrelUi *Ui;
  CLogFile Log;

  std::unique_ptr<CRecThread> Thread;
  std::unique_ptr<RecThreadRecorder> Recorder;
  std::unique_ptr<CTaskList> Tasks;
  std::unique_ptr<CScheduler> Scheduler;
  CWakeClock Wake;
  CPowerCtrl Power;
  std::recursive_mutex DialogLock;

  bool LogOff = false;
  bool WokenForTask = false;
  int PowerMode = 1;
  bool WakeLibrary = false;
  bool WakeLibraryOpen = false;
  bool WakeBoot = false;
  bool StandbyDlgOn = false;
  HICON Icons[2] = {};
  bool TrayAdded = false;
  int64_t ArmedResume = 0;
  std::string WakeLibraryPath;
  std::string HelpPath;
  bool AutoSuspend = false;
  bool RecThreadSuspended = false;
  bool QuitWithoutAsking = false;
  bool StoppingByUser = false;
  bool ExplainingFailure = false;
  bool Closing = false;
};

} // namespace schedmgr
