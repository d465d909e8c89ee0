/*
 * Guards the set-up's start and tidies up after it. begin() comes first: it takes the instance
 * mutex, works out FirstSetup and applies the refusal rules, which may ask the manager to exit.
 * chooseWindow() then only reads settings, and finish() restarts the manager if RestartManager
 * says it was asked to go. shutdown() comes last and uses FirstSetup to decide whether to start a
 * follow-up program.
 */
#include "setup/areasetup/startup.h"

#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"

#include "lookup/qualtab/qualtab.h"

namespace areasetup {

namespace {

constexpr const char *InstanceMutex = "AREASETUP";
constexpr const char *ManagerMutex = "Kvl_R";
constexpr const char *RecordingKey = "Software\\Corvane Corporation\\Tavisk\\Capgraph";
// How long the old manager gets to end after it was asked to exit.
constexpr DWORD ManagerExitWaitMs = 10000;
// Gives at most 10000 / 100 = 100 polls.
constexpr DWORD ManagerExitPollMs = 100;

// A folder of that name does not count as the file, and a path whose attributes cannot be read
// counts as absent.
bool fileExists(const std::string &Path) {
  DWORD A = GetFileAttributes(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing value reads as "", which the callers treat as not set up: begin() sees a first set-up
// and RunRegisteredProgram() returns false.
std::string suiteValue(const char *Name) {
  return areatables::readRegString(areatables::SuiteKey, Name, MAX_PATH).value_or("");
}

// A missing key, a missing value or one that is not a REG_DWORD gives 0, which refuse() takes as
// not recording.
DWORD recordingStatus() {
  HKEY Key;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, RecordingKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return 0;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  LONG R = RegQueryValueEx(Key, "Recording Status", nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  return R == ERROR_SUCCESS && Type == REG_DWORD ? Value : 0;
}

} // namespace

bool RunRegisteredProgram(const std::string &Path, const std::string &Argument, bool Wait) {
  // The quotes keep a path with spaces in one piece: C:\My App\m.exe with /exit becomes "C:\My
  // App\m.exe" /exit.
  std::string Line = "\"" + Path + "\"";
  if (!Argument.empty())
    Line += " " + Argument;
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (Path.empty() || !CreateProcess(Path.c_str(), Line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                                     nullptr, nullptr, &Startup, &Process))
    return false;
  // Closing the handles does not end the program; the process handle is kept longer only because
  // the wait needs it.
  CloseHandle(Process.hThread);
  if (Wait)
    WaitForSingleObject(Process.hProcess, INFINITE);
  CloseHandle(Process.hProcess);
  return true;
}

bool namedObjectPresent(const char *Name) {
  HANDLE Mutex = CreateMutex(nullptr, FALSE, Name);
  // CreateMutex succeeds for a new and an existing mutex alike, so only the error code tells them
  // apart, and it must be read before CloseHandle can change it.
  bool Existed = Mutex && GetLastError() == ERROR_ALREADY_EXISTS;
  if (Mutex)
    CloseHandle(Mutex);
  return Existed;
}

AreaSetupStartup::AreaSetupStartup(Notify Show) : Show(Show) {}

AreaSetupStartup::~AreaSetupStartup() { releaseMutex(); }

// May be called repeatedly, as finish(), shutdown() and the destructor do. Windows lets only the
// owning thread release a mutex, so call it on the thread that ran begin().
void AreaSetupStartup::releaseMutex() {
  if (!Instance)
    return;
  ReleaseMutex(Instance);
  CloseHandle(Instance);
  Instance = nullptr;
}

bool AreaSetupStartup::begin(bool SessionGranted, const std::function<void()> &RegisterHook) {
  if (!SessionGranted) {
    Show(MsgOtherSession);
    return false;
  }
  Instance = CreateMutex(nullptr, TRUE, InstanceMutex);
  if (!Instance || GetLastError() == ERROR_ALREADY_EXISTS) {
    // A second instance gets a handle but not the ownership, so it closes the handle without
    // ReleaseMutex.
    if (Instance)
      CloseHandle(Instance);
    Instance = nullptr;
    return false;
  }
  const std::string Table = suiteValue("ChannelDB");
  // Must be settled before refuse(), which lets a first set-up through without looking at other
  // programs.
  FirstSetup = Table.empty() || !fileExists(Table);
  if (RegisterHook)
    RegisterHook();
  return !refuse();
}

// True when the program must end. The manager is stopped only for regions
// whose channels are scanned, and only when it is idle.
bool AreaSetupStartup::refuse() {
  int Region = QualtabGetCountryCode();
  if (FirstSetup || Region == 1 || Region == 81)
    return false;
  for (const char *Name : {"tvdeck", "Schedwiz_is_Already_Running", "Schedwiz_DLL_is_Already_Running"}) {
    if (namedObjectPresent(Name)) {
      Show(MsgViewerRunning);
      return true;
    }
  }
  if (!namedObjectPresent(ManagerMutex)) {
    Show(MsgManagerNotStopped);
    return false;
  }
  if (recordingStatus() != 0) {
    Show(MsgManagerRecording);
    return true;
  }
  // Does not wait: success means only that the exit request was started. finish() later waits for
  // the manager's mutex to vanish.
  if (RunRegisteredProgram(suiteValue("ROSTRELPATH"), "/exit", false)) {
    RestartManager = true;
    Show(MsgManagerAskedToExit);
  } else {
    Show(MsgManagerNotStopped);
  }
  return false;
}

SetupWindow AreaSetupStartup::chooseWindow(int Region) const {
  DWORD AutoScan = areatables::readRegDword(areatables::AreaSetupKey, "IsAutoScan").value_or(0);
  // Without "IsAutoScan", region 81 gets the dialog and region 33 the wizard; with it set to 1,
  // both get the wizard.
  if (AutoScan != 0 || (Region != 1 && Region != 81))
    return SetupWindow::ScanWizard;
  return SetupWindow::AreaDialog;
}

void AreaSetupStartup::finish() {
  if (!RestartManager)
    return;
  // The manager refuses to start while "AREASETUP" exists, and the old one
  // may still be on its way out.
  releaseMutex();
  // Ends as soon as the mutex is gone; when the time runs out, the start below is tried all the
  // same.
  for (DWORD Waited = 0; Waited < ManagerExitWaitMs && namedObjectPresent(ManagerMutex); Waited += ManagerExitPollMs)
    Sleep(ManagerExitPollMs);
  if (!RunRegisteredProgram(suiteValue("ROSTRELPATH"), "", false))
    Show(MsgManagerNotRestarted);
}

void AreaSetupStartup::shutdown() {
  if (FirstSetup) {
    // Holds a whole command line, arguments included, so it goes to CreateProcess as the line with
    // no separate program path.
    std::string Line = suiteValue("vdxsetuppath");
    if (!Line.empty()) {
      STARTUPINFO Startup{};
      Startup.cb = sizeof Startup;
      PROCESS_INFORMATION Process{};
      if (CreateProcess(nullptr, Line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &Startup, &Process)) {
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
      }
    }
  }
  releaseMutex();
}

} // namespace areasetup
