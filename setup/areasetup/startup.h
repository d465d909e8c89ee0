// What the area set-up does around its one setup window: the checks that
// may refuse to run, stopping the timer recording manager while it works
// and starting it again afterwards, the choice of window, and what it
// starts when a first set-up ends.
#pragma once

#include "platform/kernel/kernel.h"

#include <functional>
#include <string>

namespace areasetup {

// Messages of the start-up (texts in the suite's resource library).
enum StartupMessage : UINT {
  MsgOleFailed = 4002,
  MsgOtherSession = 4040,
  MsgViewerRunning = 4100,       // the viewer or the reservation wizard runs: the program ends
  MsgManagerRecording = 4101,    // the timer recording manager records: the program ends
  MsgManagerAskedToExit = 4102,
  MsgManagerNotStopped = 4103,   // not running, or it could not be asked to exit
  MsgManagerNotRestarted = 4104,
};

enum class SetupWindow { AreaDialog, ScanWizard };

// Starts Path (quoted) with Argument as its command line, in a process group
// of its own, optionally waiting for it: true when it started. The program
// is named apart from its line, so nothing in the line can start another.
bool RunRegisteredProgram(const std::string &Path, const std::string &Argument, bool Wait);

// True while some program holds a named object of that name.
bool namedObjectPresent(const char *Name);

class AreaSetupStartup {
public:
  // Shows a message: the resource string of Id in a plain OK box.
  using Notify = std::function<void(UINT Id)>;

  explicit AreaSetupStartup(Notify Show);
  ~AreaSetupStartup();
  AreaSetupStartup(const AreaSetupStartup &) = delete;
  AreaSetupStartup &operator=(const AreaSetupStartup &) = delete;

  // The session ticket's answer, the single-instance mutex, the first-setup
  // flag, then RegisterHook (the outside event hook learns of the program
  // even when the refusal rules then end it), then the refusal rules: true
  // when the setup window is to be shown. A second instance ends silently.
  bool begin(bool SessionGranted, const std::function<void()> &RegisterHook = {});
  bool firstSetup() const { return FirstSetup; }
  bool managerStopped() const { return RestartManager; }

  // Which window: the wizard when "IsAutoScan" is set or the region is
  // neither 1 nor 81.
  SetupWindow chooseWindow(int Region) const;

  // After the window: lets go of "AREASETUP" (the manager refuses to start
  // while it exists), waits up to 10 s for the old manager to be gone, and
  // starts it again when the refusal rules stopped it.
  void finish();

  // At the end: after a first set-up, starts the program "vdxsetuppath"
  // names; releases what begin took.
  void shutdown();

private:
  bool refuse();
  void releaseMutex();

  Notify Show;
  HANDLE Instance = nullptr; // "AREASETUP", owned
  bool FirstSetup = true;
  bool RestartManager = false;
};

} // namespace areasetup
