/*
 * Carries out a video recorder's remote keys on the viewer program and on the computer's power
 * state. videoKey picks the inputs whose stored category matches, and act turns the key into a
 * power or record action. RecordingActive and StopTime tie the actions together: starting sets the
 * flag, stopping notes the tick count, and powerOff does its work only while StopTime is nonzero.
 * Named mutexes show how far the other programs are, and the viewer gets its record commands as
 * posted messages.
 */
#include "irremote/padmote_actions.h"

#include "irremote/registry_read.h"
#include "platform/kernel/power.h"
#include "platform/kernel/token.h"
#include "platform/user/user.h"

namespace irremote {
namespace {

constexpr const char *MachineKey = "software\\Corvane Corporation\\Tavisk\\irremote";
constexpr int ViewerStartChecks = 11;
constexpr int RecorderReadyTries = 12;

// A mutex probe that keeps its handle until the end of the action.
class MutexProbe {
public:
  explicit MutexProbe(const char *Name) {
    SECURITY_DESCRIPTOR Descriptor;
    InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&Descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES Attributes{};
    Attributes.nLength = sizeof Attributes;
    Attributes.lpSecurityDescriptor = &Descriptor;
    Handle = CreateMutexA(&Attributes, FALSE, Name);
    // The last error tells a mutex that already existed from one just created here, so it must be
    // read directly after CreateMutexA.
    Existed = Handle && GetLastError() == ERROR_ALREADY_EXISTS;
  }
  ~MutexProbe() {
    if (Handle) {
      // Succeeds only if a wait on handle() gained ownership, as the one in powerOff may;
      // otherwise the call fails without effect.
      ReleaseMutex(Handle);
      CloseHandle(Handle);
    }
  }
  MutexProbe(const MutexProbe &) = delete;
  MutexProbe &operator=(const MutexProbe &) = delete;
  HANDLE handle() const { return Handle; }
  bool existed() const { return Existed; }

private:
  HANDLE Handle = nullptr;
  bool Existed = false;
};

void enableShutdownPrivilege(const ActionContext &Ctx) {
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &Token)) {
    MessageBoxA(Ctx.MainWindow, "OpenProcessToken", "irremote", MB_OK);
    return;
  }
  TOKEN_PRIVILEGES Privileges{};
  LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &Privileges.Privileges[0].Luid);
  Privileges.PrivilegeCount = 1;
  Privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges can return success without granting the privilege and then sets
  // ERROR_NOT_ALL_ASSIGNED, so the last error is cleared before the call and tested after it.
  SetLastError(0);
  AdjustTokenPrivileges(Token, FALSE, &Privileges, 0, nullptr, nullptr);
  if (GetLastError() != 0)
    MessageBoxA(Ctx.MainWindow, "AdjustTokenPrivileges", "irremote", MB_OK);
  CloseHandle(Token);
}

} // namespace

PadmoteVideoSettings readPadmoteSettings() {
  PadmoteVideoSettings S;
  const char *EnableNames[2] = {"PadmoteVideo1Enable", "PadmoteVideo2Enable"};
  const char *CategoryNames[2] = {"PadmoteVideo1RivacCategory", "PadmoteVideo2RivacCategory"};
  for (int I = 0; I < 2; ++I) {
    S.Enabled[I] = readRegistryDword(HKEY_LOCAL_MACHINE, MachineKey, EnableNames[I]).value_or(0) != 0;
    S.Category[I] = static_cast<uint16_t>(
        readRegistryDword(HKEY_LOCAL_MACHINE, MachineKey, CategoryNames[I]).value_or(0));
  }
  return S;
}

void PadmoteActions::videoKey(uint16_t Category, int Key) {
  if (profileInt("AllowCatVtr", 1) == 0)
    return;
  // Read again on each key, so settings written meanwhile apply from the next key on.
  const PadmoteVideoSettings S = readPadmoteSettings();
  // The loop does not stop at a match: if both inputs are enabled with this category, both act and
  // PageIndex ends as 1.
  for (int Input = 0; Input < 2; ++Input) {
    if (!S.Enabled[Input] || S.Category[Input] != Category)
      continue;
    PageIndex = Input;
    act(Input, Key);
  }
}

void PadmoteActions::act(int Input, int Key) {
  switch (Key) {
  case 21: power(); break;
  case 24: recordStop(); break;
  case 29: recordStart(Input); break;
  case 46: powerOn(); break;
  case 47: powerOff(); break;
  default: break;
  }
}

// While a recording runs, the key stops it and goes on to powerOff. Otherwise the time since the
// last stop decides: with StopTime at 50000, a press at tick 55000 calls powerOff and one at 60000
// calls powerOn.
void PadmoteActions::power() {
  Ctx.log("PadmotePower");
  if (RecordingActive) {
    MutexProbe Recording("Global\\PadmoteRecordingMutex");
    if (Recording.existed()) {
      // Must be set before powerOff, which returns at once when StopTime is 0.
      StopTime = GetTickCount();
      RecordingActive = false;
      Viewer.postMessage(WM_COMMAND, RecordStopCommand, 0);
      powerOff();
      return;
    }
  }
  if (GetTickCount() < StopTime + PowerOffWindowMs)
    powerOff();
  else
    powerOn();
}

void PadmoteActions::powerOn() {
  Ctx.log("PadmotePowerOn");
  PostMessageA(Ctx.MainWindow, WM_COMMAND, OpenPadmoteSheetCommand, 0);
  if (Viewer.viewerWindow())
    return;
  Viewer.launch();
  // Sleeps at most 11 times for a second each and ends early once the viewer's window is found.
  for (int Sleeps = 0; !Viewer.viewerWindow() && Sleeps < ViewerStartChecks; ++Sleeps)
    Sleeper(1000);
  waitZqrCanRecording();
}

void PadmoteActions::powerOff() {
  Ctx.log("PadmotePowerOff");
  if (StopTime == 0)
    return;
  // Once cleared, another power-off does nothing until a stop sets the time again.
  StopTime = 0;
  Viewer.exit();
  {
    // The wait of up to 10 seconds is made only if the mutex already existed. The enclosing braces
    // release and close the probe before the suspend.
    MutexProbe Zqr("Global\\zqr");
    if (Zqr.existed())
      WaitForSingleObject(Zqr.handle(), 10000);
  }
  enableShutdownPrivilege(Ctx);
  if (!SetSystemPowerState(TRUE, FALSE) && AfterFailedSuspend)
    AfterFailedSuspend();
}

void PadmoteActions::recordStart(int Input) {
  Ctx.log(Input == 0 ? "PadmoteVideo1RecStart" : "PadmoteVideo2RecStart");
  powerOn();
  // powerOn returns without this wait when the viewer is already open, so it is repeated here.
  waitZqrCanRecording();
  RecordingActive = true;
  Viewer.postMessage(WM_COMMAND, Input == 0 ? RecordVideo1Command : RecordVideo2Command, 0);
}

void PadmoteActions::recordStop() {
  Ctx.log("PadmoteRecStop");
  // Set even when no recording is active, so a stop key alone opens the ten-second window in which
  // power calls powerOff.
  StopTime = GetTickCount();
  if (!RecordingActive)
    return;
  MutexProbe Recording("Global\\PadmoteRecordingMutex");
  RecordingActive = false;
  if (Recording.existed())
    Viewer.postMessage(WM_COMMAND, RecordStopCommand, 0);
}

// Tries 12 times, a second apart, to open the mutex, and sleeps one more second after finding it.
// No result is returned, so callers continue even if it never appears.
void PadmoteActions::waitZqrCanRecording() {
  Ctx.log("WaitZqrCanRecording");
  for (int Try = 0; Try < RecorderReadyTries; ++Try) {
    if (HANDLE Ready = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Global\\QvxRecording")) {
      ReleaseMutex(Ready); // not owned: fails harmlessly
      CloseHandle(Ready);
      Sleeper(1000);
      return;
    }
    Sleeper(1000);
  }
}

} // namespace irremote
