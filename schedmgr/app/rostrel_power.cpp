// The manager window's power side: the power action towards the next task,
// the answers to the system's suspend queries and resume notices, and the
// wake-up library's arming.
#include "schedmgr/app/rostrel_wnd.h"

#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include "platform/kernel/system_power.h"
#include "platform/shell/system_events.h"

namespace schedmgr {

namespace {

constexpr const char *DriverKey = "SOFTWARE\\Corvane Corporation\\Hollin\\VxD";
constexpr int64_t NearTaskSeconds = 60;
constexpr int64_t WakeUpMargin = 60;
constexpr int64_t WokenWindowSeconds = 420;
// Power call refusals that another program caused.
constexpr DWORD ErrorOperationAborted = 995;

// Gives no value when the key or name is missing, when the data is not a REG_DWORD, or when it
// does not fit four bytes, so callers can tell "absent" from 0.
std::optional<DWORD> dwordOf(HKEY Root, const char *SubKey, const char *Name) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(Root, SubKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  const LONG Read = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || Type != REG_DWORD)
    return std::nullopt;
  return Value;
}

// The channel text of the wake-up record.
std::string channelText(unsigned Channel) {
  // For example 13 gives "13CH" and 201 gives "C201CH", while a number outside the ranges, such as
  // 150, gives an empty text.
  if (Channel <= 100)
    return formatText("%dCH", {int64_t(Channel)});
  if (Channel == 101)
    return "Lynqa";
  if (Channel == 102)
    return "VIDEO1";
  if (Channel == 103)
    return "VIDEO2";
  if (Channel >= 201 && Channel <= 300)
    return formatText("C%dCH", {int64_t(Channel)});
  return {};
}

} // namespace

// ---- Power modes --------------------------------------------------------------------------

int CSchedmgrWnd::settingPowerMode() {
  // Only NT systems are served: standby unless "ShutDownMode" is 0.
  const std::optional<DWORD> Value = dwordOf(HKEY_CURRENT_USER, RostrelKey, "ShutDownMode");
  // A missing value counts as 1. Mode 1 is standby and 0 is hibernation, as SuspendNow passes them
  // on.
  return Value.value_or(1) != 0 ? 1 : 0;
}

int CSchedmgrWnd::driverPowerMode() {
  const std::optional<DWORD> Status = dwordOf(HKEY_LOCAL_MACHINE, DriverKey, "Power Status");
  // A missing or zero status leaves the choice to the user's setting. Status 4 gives mode 0, any
  // other value mode 1.
  if (!Status || *Status == 0)
    return settingPowerMode();
  return *Status == 4 ? 0 : 1;
}

// ---- The power call ---------------------------------------------------------------------------

BOOL CSchedmgrWnd::SuspendNow() {
  Power.setSuspending(true);
  Power.setLastError(0);
  // AutoSuspend is used up by one call: it selects the driver's mode this time, and the next call
  // follows the user's setting unless the flag is set again.
  if (AutoSuspend) {
    PowerMode = driverPowerMode();
    AutoSuspend = false;
  } else {
    PowerMode = settingPowerMode();
  }
  // After a start recognised as a wake-up for a task, the next power call uses mode 0 whatever was
  // chosen above. This too holds once.
  if (WakeLibrary && WakeBoot) {
    PowerMode = 0;
    WakeBoot = false;
  }
  const bool Hardware = hardwareValue1() != 0;
  if (Hardware && Thread)
    Thread->CallReservedCapgraph1();
  const BOOL Done = Power.Suspend(PowerMode == 1, [this](const char *Call) {
    Ui->messageBox(m_hWnd, Call, "", MB_OK);
  });
  if (Hardware && Thread) {
    MSG M;
    // Messages that piled up are handled before the recording thread is told of the resume.
    // suspending() is still true here, so power notices delivered by this loop count as the
    // program's own.
    while (::PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
      ::DispatchMessage(&M);
    Thread->OnCriticalResume(false);
  }
  if (Scheduler)
    Scheduler->Inject(Injected::F13);
  Power.setSuspending(false);
  return Done;
}

// Answers 0 after a completed sleep, -12 when T is too near, -11 when the timer could not be set
// and -10 when the power call failed. With now = 1000, T = 1060 is refused and 1061 is accepted.
int CSchedmgrWnd::SuspendTowards(int64_t T) {
  if (T <= nowSeconds() + NearTaskSeconds)
    return -12;
  if (!Power.ArmResumeTimer(T))
    return -11;
  ArmedResume = T;
  // The result is not checked: without the wake-up library the resume timer alone has to wake the
  // machine.
  ArmWakeClock(int(WakeUpMargin));
  const BOOL Done = SuspendNow();
  Power.CloseTimer();
  return Done ? 0 : -10;
}

void CSchedmgrWnd::OnPowerAction() {
  if (WakeLibrary && !AutoSuspend && settingPowerMode() == 1)
    messageBox(7003, MB_OK);
  if (!Scheduler)
    return;
  Scheduler->UpdateIdle(true);
  if (!powerAllowed())
    return;
  Log.LogId(6044);
  const bool Hardware = hardwareValue1() != 0;
  // A failed power call is explained once, however often it is asked for.
  auto explain = [this] {
    // A further failure that arrives while modalNotice is running returns here instead of opening
    // a second box.
    if (ExplainingFailure)
      return;
    ExplainingFailure = true;
    const DWORD Error = Power.lastError();
    UINT Text = 506;
    if (Error == ERROR_SET_POWER_STATE_VETOED || Error == ErrorOperationAborted) {
      Text = 1010;
      struct Search {
        UINT Found = 0;
      } S;
      EnumWindows(
          [](HWND W, LPARAM P) -> BOOL {
            auto &Found = reinterpret_cast<Search *>(P)->Found;
            if (GetProp(W, "zqr"))
              Found = 1011;
            else if (GetProp(W, "qoz"))
              Found = 1012;
            else if (GetProp(W, "Psglance"))
              Found = 1013;
            // Returning FALSE ends the enumeration, so the first window carrying one of these
            // properties decides the text. With none found, 1010 stays.
            return Found == 0;
          },
          reinterpret_cast<LPARAM>(&S));
      if (S.Found)
        Text = S.Found;
    }
    modalNotice(Text);
    ExplainingFailure = false;
  };
  bool Empty;
  {
    // The lock covers only this look at the list. Held across the power call, it would block other
    // threads that need the tasks.
    std::lock_guard Lock(Scheduler->taskLock());
    Empty = Tasks->tasks().empty();
  }
  if (Empty) {
    if (Hardware)
      setScheduleTimer(false);
    // With no task ahead no resume timer is armed, and whatever wakes the machine, it was not for
    // a task.
    if (SuspendNow())
      Log.LogId(6008);
    else
      explain();
    setScheduleTimer(true);
    WokenForTask = false;
    return;
  }
  const std::optional<int64_t> T = Scheduler->NextTaskTime();
  // This is tested before the schedule timer is stopped. SuspendTowards repeats the test, since
  // time passes in between.
  if (!T || *T <= nowSeconds() + NearTaskSeconds) {
    errorNotice(505, 0);
    return;
  }
  Log.LogId(6007);
  if (Hardware)
    setScheduleTimer(false);
  switch (SuspendTowards(*T)) {
  case 0:
    // With a task at 10:00, a resume at 10:00 or later counts as woken for it, while one at 9:30
    // does not.
    WokenForTask = nowSeconds() >= *T;
    break;
  case -12:
    errorNotice(505, 0);
    break;
  case -11:
    errorNotice(506, 0);
    break;
  default:
    explain();
    break;
  }
  setScheduleTimer(true);
  Log.LogId(6008);
}

// ---- The system's notices -----------------------------------------------------------------------

LRESULT CSchedmgrWnd::OnPowerBroadcast(WPARAM Event, LPARAM Data) {
  // True while SuspendNow is in its power call. Those notices skip the query branch and the resume
  // handling, which SuspendNow and SuspendTowards do themselves.
  const bool Own = Power.suspending();
  if ((Event == PBT_APMQUERYSUSPEND || Event == PBT_APMRESUMESTANDBY) && !Own) {
    bool Granted = false;
    if (Scheduler && powerAllowed()) {
      bool Empty;
      {
        std::lock_guard Lock(Scheduler->taskLock());
        Empty = Tasks->tasks().empty();
      }
      if (Empty) {
        ArmedResume = 0;
        ArmWakeClock(int(WakeUpMargin));
        Granted = true;
      } else if (const std::optional<int64_t> T = Scheduler->NextTaskTime();
                 T && *T > nowSeconds() + NearTaskSeconds && Power.ArmResumeTimer(*T)) {
        ArmedResume = *T;
        ArmWakeClock(int(WakeUpMargin));
        Granted = true;
      }
    }
    if (!Granted) {
      ArmedResume = 0;
      notice(512);
      return BROADCAST_QUERY_DENY;
    }
    // Marks a suspend that the system began. The next broadcast handled below clears the mark
    // again.
    AutoSuspend = true;
    if (hardwareValue1() != 0 && !RecThreadSuspended) {
      setScheduleTimer(false);
      Thread->CallReservedCapgraph1();
      // Pairs the call before sleep with one OnCriticalResume after it, so repeated queries or
      // resume notices do not run either twice.
      RecThreadSuspended = true;
    }
    return CTrayIconWnd::WindowProc(WM_POWERBROADCAST, Event, Data);
  }
  AutoSuspend = false;
  const bool Resumed = Event == PBT_APMRESUMEAUTOMATIC || Event == PBT_APMRESUMECRITICAL;
  if (Resumed && !Own && RecThreadSuspended && hardwareValue1() != 0) {
    RecThreadSuspended = false;
    setScheduleTimer(true);
    Thread->OnCriticalResume(Event == PBT_APMRESUMECRITICAL);
  }
  // One wake-up can bring both notices. ArmedResume is set to 0 at the end, so the second does
  // nothing here.
  if ((Event == PBT_APMRESUMEAUTOMATIC || Event == PBT_APMRESUMESUSPEND) && !Own && ArmedResume != 0) {
    Power.CloseTimer();
    if (Scheduler)
      Scheduler->Inject(Injected::Shift);
    // The library may wake the machine ahead of the timer, so the earlier moment counts. With the
    // timer at 10:00:00 and the library at 9:59:00, a resume at 9:59:10 is a wake-up for the task.
    int64_t Reference = ArmedResume;
    if (WakeLibraryOpen && Wake.GetArmedTime() != 0 && Wake.GetArmedTime() <= Reference)
      Reference = Wake.GetArmedTime();
    if (nowSeconds() < Reference) {
      WokenForTask = false;
    } else {
      WokenForTask = true;
      // ES_CONTINUOUS keeps system and display on until OnBackToStandby calls again with that flag
      // alone.
      SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    }
    ArmedResume = 0;
  }
  // The suspend was called off, so its resume timer is no longer wanted.
  if (Event == PBT_APMQUERYSUSPENDFAILED)
    Power.CloseTimer();
  return CTrayIconWnd::WindowProc(WM_POWERBROADCAST, Event, Data);
}

// ---- The wake-up library --------------------------------------------------------------------------

int CSchedmgrWnd::ArmWakeClock(int Margin) {
  if (!WakeLibrary || !WakeLibraryOpen || !Scheduler)
    return 0;
  std::lock_guard Lock(Scheduler->taskLock());
  const int64_t Now = nowSeconds();
  for (const TaskEntry &Task : Tasks->tasks()) {
    if (Task.Kind != TASK_NOTICE_300 || Task.Time <= Now)
      continue;
    const CReserve *R = Tasks->findReserve(Task.ReserveID);
    if (!R)
      continue;
    const SYSTEMTIME S = localTimeOf(R->Start), E = localTimeOf(R->End);
    const std::string Text = resFormat(308, {int64_t(S.wHour), int64_t(S.wMinute), int64_t(E.wHour),
                                             int64_t(E.wMinute), channelText(R->Channel)});
    // With a margin of 60, a task at 10:00:00 sets the wake time to 9:59:00.
    const int64_t WakeAt = Task.Time - Margin;
    if (!Wake.SetWakeTimeEx(WakeAt, R->Start, R->End, R->TapeName.substr(0, CWakeClock::Text1Max),
                            Text.substr(0, CWakeClock::Text2Max)))
      return 0;
    Log.LogWakeTime(WakeAt);
    return 1;
  }
  Wake.ClearWakeTime();
  return 1;
}

void CSchedmgrWnd::OnWakeInit() {
  WakeBoot = false;
  if (!Wake.Load()) {
    errorNotice(7000, 0);
    return;
  }
  if (!Wake.Open(m_hWnd)) {
    // Load succeeded but Open did not, so the library is let go. WakeLibraryOpen stays unset and
    // ArmWakeClock does nothing.
    Wake.Unload();
    errorNotice(7001, 0);
    return;
  }
  WakeLibraryOpen = true;
  DWORD A = 0, B = 0;
  if (Wake.GetBootReason(A, B) && (A == 2 || A == 3) && (B == 1 || B == 2)) {
    int64_t WakeTime = 0;
    int Enabled = 0;
    if (!Wake.GetWakeTime(WakeTime, Enabled) || WakeTime == 0) {
      WokenForTask = false;
      return;
    }
    const int64_t Now = nowSeconds();
    // A start counts as the wake-up from the set time up to 420 seconds after it: for 10:00:00, up
    // to and including 10:07:00.
    if (Now < WakeTime || Now > WakeTime + WokenWindowSeconds) {
      WokenForTask = false;
    } else {
      WokenForTask = true;
      WakeBoot = true;
    }
  }
  // The stored time has been judged and is removed, so that a later start is not measured against
  // it.
  Wake.ClearWakeTime();
}

void CSchedmgrWnd::OnStandbyRequest() {
  if (StandbyDlgOn) {
    Sleep(100);
    Ui->standbyDialog();
    return;
  }
  // Posted rather than called, so this handler returns before the power action runs.
  PostMessage(WM_COMMAND, ID_RM_POWER_ACTION);
}

void CSchedmgrWnd::OnBackToStandby() {
  // Set before the tests below. The power action then skips message 7003 and takes the driver's
  // mode.
  AutoSuspend = true;
  if (!WokenForTask || !Scheduler)
    return;
  bool Empty;
  {
    std::lock_guard Lock(Scheduler->taskLock());
    Empty = Tasks->tasks().empty();
  }
  const std::optional<int64_t> T = Empty ? std::nullopt : Scheduler->NextTaskTime();
  // Goes back to sleep when nothing is left or the next task is more than 60 seconds away. If
  // tasks exist but no time is known, the machine stays awake.
  if (Empty || (T && *T > nowSeconds() + NearTaskSeconds)) {
    // Drops the request to stay awake made at the resume, before the power action is posted.
    SetThreadExecutionState(ES_CONTINUOUS);
    PostMessage(WM_COMMAND, ID_RM_POWER_ACTION);
  }
}

} // namespace schedmgr
