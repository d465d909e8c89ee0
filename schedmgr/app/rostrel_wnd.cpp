/*
 * Turns window messages, tray clicks and timer ticks into work for the scheduler, the task list,
 * the recording thread and the UI object. onCreate builds these objects in order, the thread first
 * and the scheduler last, and closeThread takes them down in reverse. Messages can arrive before
 * the one has finished or after the other has run, so handlers test Thread or Scheduler for null.
 * Flags such as LogOff and QuitWithoutAsking carry a decision from one message to a later one.
 * Every orderly way out stops the schedule timer first and destroys the window last.
 */
#include "schedmgr/app/rostrel_wnd.h"

#include "schedmgr/rec_messages.h"
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include "platform/shell/help.h"
#include "platform/shell/tray.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/vaultdb.h"

namespace schedmgr {

namespace {

constexpr UINT KeepAwakeMs = 59000;
// In stopAndWait a message sent by the recording thread waits at most about this long before it is
// served.
constexpr UINT StopPollMs = 100;

// A DWORD value of a key; nothing when it cannot be read.
std::optional<DWORD> readDword(HKEY Key, const char *Name) {
  // Size goes in as the room available and comes back as the stored length, so a REG_DWORD value
  // of only 2 bytes is refused like a missing one.
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  if (RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) != ERROR_SUCCESS ||
      Type != REG_DWORD || Size != sizeof Value)
    return std::nullopt;
  return Value;
}

// The result of the write is dropped; callers go on with the value they hold in memory.
void writeDword(HKEY Key, const char *Name, DWORD Value) {
  RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
}

// A text value of HKEY_LOCAL_MACHINE; empty when missing.
std::string machineText(const char *SubKey, const char *Name) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SubKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  char Text[MAX_PATH + 1] = {};
  DWORD Type = 0, Size = MAX_PATH; // always leaves a terminator
  // A value longer than MAX_PATH bytes makes the query fail, so it reads as empty and not as a
  // cut-off path.
  const LONG Read = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size);
  RegCloseKey(Key);
  // REG_EXPAND_SZ text comes back as stored; variables such as %ProgramFiles% in it are not
  // expanded.
  return Read == ERROR_SUCCESS && (Type == REG_SZ || Type == REG_EXPAND_SZ) ? std::string(Text) : std::string();
}

// Opens or creates the manager's per-user key; New says it was made now.
HKEY openRostrelKey(bool &New) {
  // Null on failure, with New left as the caller set it. The caller closes the key.
  HKEY Key = nullptr;
  DWORD Disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, RostrelKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &Key, &Disposition) != ERROR_SUCCESS)
    return nullptr;
  New = Disposition == REG_CREATED_NEW_KEY;
  return Key;
}

} // namespace

// Inside the initializer Ui is the parameter: null selects Plain, a member that lives as long as
// the window, so the pointer is never null. setUi keeps the same rule.
CSchedmgrWnd::CSchedmgrWnd(IRecApp &App, RostrelUi *Ui) : App(App), Ui(Ui ? Ui : &Plain) {}

// The window goes while this class is still whole: WM_DESTROY reaches the overridden WindowProc,
// and onDestroy uses Ui and Log. closeThread then covers the ways out that left the thread in
// place, such as onEndSession.
CSchedmgrWnd::~CSchedmgrWnd() {
  if (GetSafeHwnd())
    DestroyWindow();
  closeThread();
}

// CreateEx sends WM_CREATE before it returns, so onCreate has run completely by then; a -1 from it
// makes the creation fail and this return false. Without WS_VISIBLE the window stays hidden.
bool CSchedmgrWnd::createWindow() {
  return CreateEx(0, RostrelName, RostrelName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, nullptr, nullptr) != FALSE;
}

// The class is registered once per process; a later window finds it through GetClassInfo and
// reuses it.
BOOL CSchedmgrWnd::PreCreateWindow(CREATESTRUCT &cs) {
  cs.lpszClass = RostrelName;
  cs.lpszName = RostrelName;
  WNDCLASS Existing{};
  if (GetClassInfo(AfxGetInstanceHandle(), RostrelName, &Existing))
    return TRUE;
  WNDCLASS Class{};
  Class.lpfnWndProc = AfxWndProc;
  Class.hInstance = AfxGetInstanceHandle();
  Class.hIcon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(128));
  Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  Class.lpszClassName = RostrelName;
  return RegisterClass(&Class) != 0;
}

// Quits only for the program's main window. The program sets m_pMainWnd after createWindow has
// succeeded and clears it before its own teardown, so neither a failed creation nor the destructor
// posts a quit message.
void CSchedmgrWnd::PostNcDestroy() {
  // The program owns this object; the message loop ends with the window.
  if (AfxGetApp() && AfxGetMainWnd() == this)
    PostQuitMessage(0);
}

// ---- Creation and settings ------------------------------------------------------

void CSchedmgrWnd::readSettings() {
  // In an HtmlHelp path the part after ">" names the help window type to use.
  HelpPath = machineText(SuiteKeyPath, "HelpPath") + ">Default";
  bool New = false;
  HKEY Key = openRostrelKey(New);
  // These defaults are set before the key is looked at and stay in force when it cannot be opened.
  PowerMode = 1;
  StandbyDlgOn = false;
  int LogMode = 0;
  // A key made just now has nothing to read. ShutDownMode is not written here; the other branch
  // adds it at a later start, or onPowerSettings does when the user chooses.
  if (Key && New) {
    writeDword(Key, "IsStandbyDlgOn", 0);
    writeDword(Key, "IsLogModeOn", 0);
    writeDword(Key, "HaveReserve", 0);
  } else if (Key) {
    // Exactly 1 turns the switch on; a stored 2 counts as off.
    if (auto V = readDword(Key, "IsStandbyDlgOn"))
      StandbyDlgOn = *V == 1;
    else
      writeDword(Key, "IsStandbyDlgOn", 0);
    if (auto V = readDword(Key, "IsLogModeOn"))
      LogMode = *V == 1;
    else
      writeDword(Key, "IsLogModeOn", 0);
    // Here any value but 0 means standby, so a stored 2 becomes PowerMode 1.
    if (auto V = readDword(Key, "ShutDownMode"))
      PowerMode = *V != 0;
    else
      writeDword(Key, "ShutDownMode", 1);
  }
  if (Key)
    RegCloseKey(Key);
  if (LogMode == 1)
    CLogFile::SetLogMode(1);
}

// Returning -1 makes the window creation fail. Icons are loaded before the tray icon is added
// because addTrayIcon picks from that array.
int CSchedmgrWnd::onCreate() {
  HINSTANCE Res = AfxGetResourceHandle();
  Icons[0] = static_cast<HICON>(LoadImage(Res, MAKEINTRESOURCE(IconNormal), IMAGE_ICON, 16, 16, 0));
  Icons[1] = static_cast<HICON>(LoadImage(Res, MAKEINTRESOURCE(IconBlink), IMAGE_ICON, 16, 16, 0));
  addTrayIcon(IconNormal, resText(703));
  readSettings();

  WakeLibraryPath = machineText(CWakeClock::RegistryKey, CWakeClock::RegistryValue);
  WakeLibrary = !WakeLibraryPath.empty();
  // Posted instead of called, so OnWakeInit runs from the message loop after the rest of the
  // creation is done.
  if (WakeLibrary)
    PostMessage(WM_WAKE_INIT);
  WakeLibraryOpen = false;
  ArmedResume = 0;
  AutoSuspend = LogOff = false;

  Thread = std::make_unique<CRecThread>(App);
  if (!Thread->start()) {
    Thread.reset();
    return -1;
  }
  // The recording thread's window is where database calls go out from.
  while (!Thread->messageWindow()) {
    // The wait doubles as a 10 ms pause. A thread that ends before it has made its window signals
    // its handle here, which fails the creation instead of looping for ever.
    if (WaitForSingleObject(Thread->m_hThread, 10) == WAIT_OBJECT_0) {
      Thread.reset();
      return -1;
    }
  }
  // The order is fixed: the recorder refers to the thread, the task list needs the thread's
  // window, and the scheduler refers to both. The timers start last, so their first tick finds a
  // complete scheduler.
  Recorder = std::make_unique<RecThreadRecorder>(*Thread);
  Tasks = std::make_unique<CTaskList>(Thread->messageWindow(), *this);
  Scheduler = std::make_unique<CScheduler>(*Tasks, *Recorder, *this);
  setScheduleTimer(true);
  SetTimer(TimerKeepAwake, KeepAwakeMs, nullptr);
  RecThreadSuspended = QuitWithoutAsking = false;
  Log.LogId(6075);
  return 0;
}

// Setting a timer whose id is already running just restarts it, so turning it on twice leaves one
// timer.
void CSchedmgrWnd::setScheduleTimer(bool On) {
  if (On)
    SetTimer(TimerSchedule, ScheduleIntervalMs, nullptr);
  else
    KillTimer(TimerSchedule);
}

// Gives back only what hangs on the window handle. The recording thread and the scheduler are left
// to closeThread, which callers run before DestroyWindow or the destructor runs afterwards.
void CSchedmgrWnd::onDestroy() {
  Log.LogId(6076);
  // The dialogs go before their parent, so none is left pointing at it.
  Ui->closeRecordingSoon();
  {
    std::lock_guard Guard(DialogLock);
    Ui->closeMainDialog();
  }
  if (TrayAdded) {
    NotifyIcon(NIM_DELETE, nullptr, std::string());
    TrayAdded = false;
  }
  KillTimer(TimerKeepAwake);
  KillTimer(TimerSchedule);
}

// ---- Conditions ------------------------------------------------------------------

DWORD CSchedmgrWnd::hardwareValue1() { return Thread ? Thread->GetHardwareValue1() : 0; }

// A named mutex exists as long as some process holds a handle to it, so opening it is the whole
// test. The handle is closed at once; kept open, it would make the answer true even after the
// viewer has ended.
bool CSchedmgrWnd::viewerRuns() const {
  HANDLE Viewer = OpenMutex(SYNCHRONIZE, FALSE, "tvdeck");
  if (!Viewer)
    return false;
  CloseHandle(Viewer);
  return true;
}

// A recording that runs or is about to start blocks quitting. A running viewer blocks it only when
// the hardware value is not 0: value 0 with the viewer open gives true, value 3 gives false.
// Without a thread the value is 0, so the answer is true.
bool CSchedmgrWnd::mayQuit() {
  if (Thread && (Thread->IsRecording() == 1 || Thread->IsReserveStarting() == 1))
    return false;
  return !(hardwareValue1() != 0 && viewerRuns());
}

// Unlike mayQuit, only a reservation recording counts here, but the scheduler must be idle as
// well. Without a scheduler the answer is false.
bool CSchedmgrWnd::powerAllowed() {
  if (Thread && Thread->IsReserveRecording() != 0)
    return false;
  if (hardwareValue1() != 0 && viewerRuns())
    return false;
  return Scheduler && Scheduler->idle();
}

void CSchedmgrWnd::userActivity() {
  if (WakeLibrary)
    WakeBoot = false;
  // The flag is cleared before the notice is shown, so further clicks do not bring up notice 508
  // again.
  if (WokenForTask) {
    WokenForTask = false;
    notice(508);
  }
}

// ---- Notices and boxes --------------------------------------------------------------

void CSchedmgrWnd::notice(UINT Id) { Ui->notice(resText(Id), false); }

// The text starts with the message number: for notice 514, text 10001 is filled with 514 and text
// 514 with Value.
void CSchedmgrWnd::errorNotice(UINT Id, int64_t Value) {
  const std::string Text = resFormat(10001, {int64_t(Id)}) + resFormat(Id, {Value});
  Log.LogNotice(Text);
  Ui->notice(Text, true);
}

void CSchedmgrWnd::modalNotice(UINT Id) { Ui->modalNotice(resText(Id)); }

int CSchedmgrWnd::messageBox(UINT Id, UINT Style) {
  std::string Text = resText(Id);
  // The icon is a number within the masked bits, not a single flag: MB_ICONERROR is 0x10 and
  // MB_ICONEXCLAMATION 0x30. Testing the 0x10 bit alone would give warnings the error prefix too.
  if ((Style & MB_ICONMASK) == MB_ICONERROR)
    Text = resFormat(10001, {int64_t(Id)}) + Text;
  return Ui->messageBox(m_hWnd, Text, resText(10000), Style);
}

// ---- ManagerServices -------------------------------------------------------------------

void CSchedmgrWnd::showNotice(const std::string &Text) { Ui->notice(Text, true); }

void CSchedmgrWnd::showErrorNotice(UINT Id) {
  const std::string Text = errorNoticeText(Id);
  Log.LogNotice(Text);
  Ui->notice(Text, true);
}

bool CSchedmgrWnd::recordingSoonOpen() { return Ui->recordingSoonOpen(); }
void CSchedmgrWnd::showRecordingSoon(RecSoonKind Kind, int64_t Deadline) { Ui->showRecordingSoon(Kind, Deadline); }
void CSchedmgrWnd::setRecordingSoonDeadline(int64_t Deadline) { Ui->setRecordingSoonDeadline(Deadline); }
void CSchedmgrWnd::closeRecordingSoon() { Ui->closeRecordingSoon(); }
void CSchedmgrWnd::showReservationCheck(DWORD ReserveID) { Ui->showReservationCheck(ReserveID); }
void CSchedmgrWnd::refillMainList() { Ui->refillMainList(); }
void CSchedmgrWnd::updateItemStage(DWORD Kind, DWORD ReserveID) { Ui->updateItemStage(Kind, ReserveID); }
void CSchedmgrWnd::armWakeUp(int Margin) { ArmWakeClock(Margin); }
void CSchedmgrWnd::tryReturnToStandby() { OnBackToStandby(); }

// Any id other than IconBlink selects Icons[0]. Without Modify a null icon is passed along with
// the tooltip.
void CSchedmgrWnd::setTrayIcon(UINT IconId, const std::string &Tooltip, bool Modify) {
  NotifyIcon(NIM_MODIFY, Modify ? Icons[IconId == IconBlink ? 1 : 0] : nullptr, Tooltip);
}

void CSchedmgrWnd::addTrayIcon(UINT IconId, const std::string &Tooltip) {
  // A second add (the first tick) refreshes the icon made at creation.
  const BOOL Done = NotifyIcon(TrayAdded ? NIM_MODIFY : NIM_ADD, Icons[IconId == IconBlink ? 1 : 0], Tooltip);
  // Once true it stays true even if a later refresh fails, so onDestroy still removes the icon.
  TrayAdded = Done != FALSE || TrayAdded;
}

void CSchedmgrWnd::writeHaveReserve(DWORD Count) {
  bool New = false;
  if (HKEY Key = openRostrelKey(New)) {
    writeDword(Key, "HaveReserve", Count);
    RegCloseKey(Key);
  }
}

// ---- Quitting -------------------------------------------------------------------------

void CSchedmgrWnd::closeThread() {
  // A second call does nothing, which the destructor relies on after quit has already closed the
  // thread.
  if (!Thread)
    return;
  // The thread is asked to close and has ended before the objects that work with it are released.
  // The scheduler goes first because it refers to the other two, and the thread last because the
  // recorder refers to it.
  Thread->CloseRecordingWindow();
  Thread->waitForEnd();
  Scheduler.reset();
  Tasks.reset();
  Recorder.reset();
  Thread.reset();
}

// Stops a running recording and waits for its end, so its tape is closed
// before the thread goes.
void CSchedmgrWnd::stopAndWait() {
  // Must run before closeThread: the end message served in the loop below leads to
  // onReserveRecEnded, which needs the scheduler and the task list. PM_NOREMOVE leaves posted
  // messages in the queue for later.
  if (!Thread || Thread->IsRecording() != 1)
    return;
  Thread->StopRecording();
  while (Thread->IsRecording() == 1) {
    // The end of a reservation recording is sent to this thread; looking
    // at the queue serves it.
    MSG M;
    ::PeekMessage(&M, nullptr, 0, 0, PM_NOREMOVE);
    Sleep(StopPollMs);
  }
}

void CSchedmgrWnd::help(UINT Command, DWORD_PTR Data) { ::HtmlHelp(m_hWnd, HelpPath.c_str(), Command, Data); }

// QuitWithoutAsking holds for one pass only: every way out leaves it false, so the user's next
// Exit asks again.
void CSchedmgrWnd::onExit() {
  if (LogOff) {
    Log.LogText("Now EndSession.");
    QuitWithoutAsking = false;
    return;
  }
  if (!mayQuit()) {
    QuitWithoutAsking = false;
    return;
  }
  if (!QuitWithoutAsking) {
    const UINT Text = hardwareValue1() == 3 || hardwareValue1() == 5 ? 501 : 5001;
    if (messageBox(Text, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return;
  }
  QuitWithoutAsking = false;
  quit();
}

// The order matters. The timer stops first so that no new task starts, the main dialog closes
// while the objects it may read still exist, and the recording ends before its thread is closed.
void CSchedmgrWnd::quit() {
  setScheduleTimer(false);
  writeHaveReserve(0);
  {
    std::lock_guard Guard(DialogLock);
    Ui->closeMainDialog();
  }
  stopAndWait();
  closeThread();
  help(HH_CLOSE_ALL, 0);
  // The armed time is cleared so that the computer is not woken for a manager that no longer runs.
  if (WakeLibraryOpen && !LogOff) {
    Wake.ClearWakeTime();
    Wake.Close();
    WakeLibraryOpen = false;
  }
  DestroyWindow();
}

// ---- Stopping a recording ------------------------------------------------------------

void CSchedmgrWnd::stopRecording(bool Ask, bool LogIt) {
  if (Ask) {
    // The message box runs its own message loop, in which the tray menu can ask for the same thing
    // again; the flag drops that second request.
    if (StoppingByUser)
      return;
    StoppingByUser = true;
    userActivity();
    const int Answer = messageBox(507, MB_YESNO | MB_ICONEXCLAMATION);
    StoppingByUser = false;
    if (Answer != IDYES)
      return;
  }
  // Looked at after the question, because the recording may have ended while the box was open.
  if (!Thread || Thread->IsRecording() != 1) {
    notice(516);
    return;
  }
  // The reservation is marked TASK_END before the stop, since onReserveRecEnded treats one with
  // any other status as cut short and cancels it. Its remaining tasks go too, so none fires for a
  // recording that is over.
  if (Thread->IsReserveRecording() == 1) {
    const DWORD Reserve = Scheduler->currentTask().ReserveID;
    Tasks->RemoveTasksOf(Reserve);
    Scheduler->setCurrentKind(TASK_END);
    Tasks->SetStatus(TASK_END, Reserve);
  }
  if (LogIt)
    Log.LogId(6016);
  // This only starts the stop; the end of a reservation recording arrives later as
  // WM_RESERVE_REC_ENDED.
  Thread->StopRecording();
}

// ---- End of session, failures ---------------------------------------------------------

LRESULT CSchedmgrWnd::onQueryEndSession() {
  Log.LogId(6108);
  // Returning 0 refuses the end of the session, 1 agrees to it. The base class is asked first and
  // its refusal stands.
  if (!CTrayIconWnd::WindowProc(WM_QUERYENDSESSION, 0, 0))
    return 0;
  // An armed wake-up less than 120 seconds ahead refuses the end: armed for 1000, it refuses at
  // 900 (1000 < 1020) but not at 800 (1000 > 920). 0 means nothing is armed.
  const bool WakeNear = WakeLibraryOpen && Wake.GetArmedTime() != 0 && Wake.GetArmedTime() < nowSeconds() + 120;
  if ((Thread && Thread->IsReserveRecording() == 1) || WakeNear) {
    notice(515);
    Log.LogId(6109);
    return 0;
  }
  // Unlike in mayQuit, a running viewer blocks at hardware value 0 too; only 3 and 5 let it pass.
  const DWORD Hardware = hardwareValue1();
  if (Hardware != 3 && Hardware != 5 && viewerRuns()) {
    notice(525);
    Log.LogText("Zqr is Running!");
    return 0;
  }
  {
    std::lock_guard Guard(DialogLock);
    Ui->closeMainDialog();
  }
  setScheduleTimer(false);
  if (Thread) {
    // The wait ends after 10 seconds so that a slow thread does not hold up the session.
    // closeThread waits without a limit, so it is called only once the thread has ended.
    Thread->CloseRecordingWindow();
    if (WaitForSingleObject(Thread->m_hThread, 10000) == WAIT_OBJECT_0)
      closeThread();
  }
  Log.LogId(6110);
  return 1;
}

// With Ending false the session goes on and only the log entry is made. Otherwise LogOff is set
// before the window goes, and onExit and onExitRequest refuse from then on.
void CSchedmgrWnd::onEndSession(bool Ending) {
  Log.LogId(6111);
  if (!Ending)
    return;
  LogOff = true;
  Log.LogId(6113);
  help(HH_CLOSE_ALL, 0);
  DestroyWindow();
}

void CSchedmgrWnd::onFatalError(WPARAM Code) {
  // Code 10016 is shown as a warning and so without the numbered prefix that messageBox puts
  // before errors.
  const UINT Text = Code == 10016 ? 3525 : Code == 10017 ? 3526 : 3524;
  messageBox(Text, Code == 10016 ? MB_ICONEXCLAMATION : MB_ICONERROR);
  setScheduleTimer(false);
  // A recording is never cut off with its tape open.
  stopAndWait();
  closeThread();
  DestroyWindow();
}

void CSchedmgrWnd::onExitRequest() {
  if (LogOff || !mayQuit()) {
    messageBox(804, MB_OK);
    return;
  }
  // Exit goes through the queue like a menu choice. onExit checks mayQuit again, as a recording
  // may have started in between, but skips the question.
  QuitWithoutAsking = true;
  PostMessage(WM_COMMAND, ID_RM_EXIT);
}

// ---- The end of a reservation recording --------------------------------------------------

void CSchedmgrWnd::onReserveRecEnded(LPARAM Lp) {
  Log.LogId(6015);
  DWORD EndCode = DWORD(Lp);
  // A copy, because the calls below change the scheduler's current task while RemoveReserve at the
  // end still has to name the one that ended.
  const TaskEntry Current = Scheduler->currentTask();
  if (CReserve *R = Tasks->findReserve(Current.ReserveID)) {
    const DWORD TapeID = R->TapeID;
    // Two cases end as cancelled: a failure code, and a normal code that came before the status
    // was TASK_END. With a normal code at status TASK_WARN_180, notice 514 shows the measured tape
    // length and the viewer is told END_FAILED.
    const bool Failed = EndCode == END_FAILED || !isNormalEnd(EndCode);
    if (Failed || R->NowStatus != TASK_END) {
      Scheduler->setCurrentKind(ReserveCancelled);
      Tasks->SetStatus(ReserveCancelled, Current.ReserveID);
      Tasks->SetReserveDone(Current.ReserveID);
      Tasks->RemoveTasksOf(Current.ReserveID);
      if (!Failed) {
        // It ended before its end task: too short to count.
        errorNotice(514, int64_t(Thread->MeasureTapeLength(TapeID)));
        EndCode = END_FAILED;
      }
    }
    // EndCode may have been changed above, so the viewer hears the final verdict. The reservation
    // is removed last because everything before still looks it up by id.
    Thread->NotifyViewerRecordingEnded(EndCode);
    Tasks->RemoveReserve(Current);
  }
  // Handled even when the reservation was no longer in the list. Clearing the warning makes the
  // check appear once.
  if (Scheduler->renewWarning()) {
    Ui->showReservationCheck(Scheduler->newReserveID());
    Scheduler->clearRenewWarning();
  }
}

// ---- Database notices ------------------------------------------------------------------

void CSchedmgrWnd::onDatabaseNotice(LPARAM Notice) {
  Log.LogId(6065);
  DWORD Sender = 0, Code = 0, Object = 0;
  KavoEvalBroadcastMessage(DWORD(Notice), &Sender, &Code, &Object);
  Log.LogText(formatText("CSchedmgrWnd::OnKavoBroadCast(): type:%u, actionCode:%u, objectID:%u\n",
                         {int64_t(Sender), int64_t(Code), int64_t(Object)}));
  // Held to the end of the handler, because the reservation list is walked and erased from in
  // place.
  std::lock_guard Lock(Scheduler->taskLock());
  // Only reservations in one of these three states are dropped here; the others are left to the
  // rebuild requested below.
  auto Active = [](const CReserve &R) {
    return R.NowStatus == TASK_NOTICE_300 || R.NowStatus == TASK_WARN_180 || R.NowStatus == ReserveCancelled;
  };
  auto &Reserves = const_cast<std::vector<CReserve> &>(Tasks->reserves());
  // Object is the reservation's own id here, so one match is enough. The loop must stop after
  // erase, which invalidates the iterator.
  if (Code == 19) {
    for (auto It = Reserves.begin(); It != Reserves.end(); ++It)
      if (It->dwReserveID == Object && Active(*It)) {
        Log.LogText(formatText("CSchedmgrWnd::CheckCur_DeleteReserve(): Active Reserve(%u) is Deleted.",
                               {int64_t(Object)}));
        Reserves.erase(It);
        break;
      }
  }
  // Here Object is not compared with any reservation. Each active one is looked up again instead
  // and dropped when GetReserve no longer finds it. erase returns the next element, so the
  // iterator advances only in the other branch.
  if (Code == 41) {
    for (auto It = Reserves.begin(); It != Reserves.end();) {
      Log.LogText(formatText("[CSchedmgrWnd::CheckCur_DeleteFolder] sRes ReserveID(%u) NowStatus=%u",
                             {int64_t(It->dwReserveID), int64_t(It->NowStatus)}));
      CReserve Fresh;
      const DWORD Id = It->dwReserveID;
      if (Active(*It) && !Tasks->GetReserve(Id, Fresh, false)) {
        Log.LogText(formatText("CSchedmgrWnd::CheckCur_DeleteFolder(): Active Reserve(%u) is Deleted.",
                               {int64_t(Id)}));
        It = Reserves.erase(It);
      } else {
        ++It;
      }
      Log.LogText("[CSchedmgrWnd::CheckCur_DeleteFolder] Check END");
    }
  }
  // Codes 40 and 41 request both a cleanup and a rebuild, code 19 only a rebuild, and a code such
  // as 3 neither.
  if (Code == 40 || Code == 41)
    Scheduler->requestCleanup();
  switch (Code) {
  case 1: case 2: case 6: case 18: case 19: case 20: case 40: case 41:
    Log.LogId(6093);
    Scheduler->requestRebuild();
    break;
  default:
    break;
  }
}

// ---- Tray icon and menu -----------------------------------------------------------------------

void CSchedmgrWnd::OnTrayRightClick() { contextMenu(); }

void CSchedmgrWnd::OnTrayDoubleClick() {
  userActivity();
  SetForegroundWindow();
  SendMessage(WM_COMMAND, ID_RM_SHOW_MAIN);
}

void CSchedmgrWnd::OnTimer(UINT_PTR nIDEvent) {
  CTrayIconWnd::OnTimer(nIDEvent);
  // The keep-awake timer runs until onDestroy, so ticks can still come after closeThread has
  // released the scheduler; they are dropped.
  if (Scheduler && (nIDEvent == TimerSchedule || nIDEvent == TimerKeepAwake))
    Scheduler->OnTimer(UINT(nIDEvent));
}

void CSchedmgrWnd::contextMenu() {
  userActivity();
  HMENU Menu = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(130));
  if (!Menu)
    return;
  HMENU Popup = GetSubMenu(Menu, 0);
  // The lock covers only this question, so it is free again while the menu is open.
  bool DialogOpen;
  {
    std::lock_guard Guard(DialogLock);
    DialogOpen = Ui->mainDialogOpen();
  }
  auto Gray = [&](UINT Id, bool Off) { EnableMenuItem(Popup, Id, MF_BYCOMMAND | (Off ? MF_GRAYED : MF_ENABLED)); };
  Gray(ID_RM_SHOW_MAIN, DialogOpen);
  Gray(ID_RM_POWER_ACTION, !powerAllowed());
  Gray(ID_RM_STOP_REC, !(Thread && Thread->IsReserveRecording() == 1));
  Gray(ID_RM_EXIT, !mayQuit());
  POINT At{};
  GetCursorPos(&At);
  // Windows closes a tray menu on a click elsewhere only if its owner is the foreground window,
  // and the message posted after the menu completes that switch.
  SetForegroundWindow();
  // The choice comes back as WM_COMMAND, by which time the state behind the grayed items may have
  // changed.
  TrackPopupMenu(Popup, TPM_RIGHTBUTTON, At.x, At.y, 0, m_hWnd, nullptr);
  // Destroying the loaded menu also frees its submenu Popup.
  DestroyMenu(Menu);
  PostMessage(WM_USER);
}

void CSchedmgrWnd::onPowerSettings() {
  // The dialog edits a copy, so cancelling leaves PowerMode alone. A confirmed mode counts for
  // this run even if the key cannot be opened.
  int Mode = PowerMode;
  if (!Ui->powerSettings(Mode, hardwareValue1() == 0))
    return;
  PowerMode = Mode;
  bool New = false;
  if (HKEY Key = openRostrelKey(New)) {
    writeDword(Key, "ShutDownMode", PowerMode != 0);
    RegCloseKey(Key);
  }
}

// ---- The message switch ---------------------------------------------------------------------

LRESULT CSchedmgrWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A case that returns has dealt with the message fully; one that breaks, such as WM_DESTROY or
  // WM_RESERVE_REC_ENDED, also passes it to the base class.
  switch (message) {
  case WM_CREATE:
    if (CTrayIconWnd::WindowProc(message, wParam, lParam) == -1)
      return -1;
    return onCreate();
  case WM_DESTROY:
    onDestroy();
    break;
  // Never passed on, because the default handling would destroy the window without the checks in
  // onExit.
  case WM_CLOSE:
    if (LogOff)
      Log.LogText("Now EndSession.");
    else
      onExit();
    return 0;
  case WM_QUERYENDSESSION:
    return onQueryEndSession();
  case WM_ENDSESSION:
    onEndSession(wParam != FALSE);
    return 0;
  case WM_POWERBROADCAST:
    return OnPowerBroadcast(wParam, lParam);
  case WM_COMMAND:
    switch (LOWORD(wParam)) {
    case ID_RM_EXIT:
      onExit();
      return 0;
    case ID_RM_SHOW_MAIN: {
      // The test and the opening happen under one lock, so repeated requests do not open a second
      // dialog.
      std::lock_guard Guard(DialogLock);
      if (!Ui->mainDialogOpen())
        Ui->openMainDialog();
      return 0;
    }
    case ID_RM_STOP_REC:
      stopRecording(true, true);
      return 0;
    case ID_RM_HELP:
      help(HH_HELP_CONTEXT, 6001);
      return 0;
    case ID_RM_POWER_ACTION:
      OnPowerAction();
      return 0;
    case ID_RM_POWER_SETTINGS:
      onPowerSettings();
      return 0;
    default:
      break;
    }
    break;
  case WM_SECOND_SWITCH:
    messageBox(801, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  case WM_STANDBY_REQUEST:
    OnStandbyRequest();
    return 0;
  case WM_LOG_ERROR:
    Log.LogError(DWORD(wParam));
    return 0;
  case WM_STOP_RECORDING:
    // Tested here first so that nothing is shown when no recording runs; WM_STOP_REQUEST has no
    // such test and gives notice 516 then.
    if (Thread && Thread->IsRecording() == 1) {
      stopRecording(false, false);
      notice(2006);
      Log.LogId(6018);
    }
    return 0;
  case WM_ERROR_NOTICE:
    errorNotice(UINT(wParam), int64_t(lParam));
    return 0;
  case WM_FATAL_ERROR:
    onFatalError(wParam);
    return 0;
  case WM_CLOSE_MANAGER:
    // Another program ends the manager: no question, but a running
    // recording is stopped and its tape closed first.
    if (LogOff)
      DestroyWindow();
    else
      quit();
    return 0;
  case WM_RESERVE_REC_ENDED:
    if (Scheduler)
      onReserveRecEnded(lParam);
    break;
  case WM_EXIT_REQUEST:
    onExitRequest();
    return 0;
  case KAVO_MSG_NOTICE:
    if (Scheduler)
      onDatabaseNotice(lParam);
    return 0;
  case WM_WAKE_INIT:
    OnWakeInit();
    return 0;
  case WM_BACK_TO_STANDBY:
    OnBackToStandby();
    return 0;
  case WM_STOP_REQUEST:
    stopRecording(false, false);
    return 0;
  case WM_REC_INIT_FAILED:
    messageBox(3527, MB_OK | MB_ICONERROR);
    setScheduleTimer(false);
    closeThread();
    DestroyWindow();
    return 0;
  default:
    break;
  }
  return CTrayIconWnd::WindowProc(message, wParam, lParam);
}

} // namespace schedmgr
