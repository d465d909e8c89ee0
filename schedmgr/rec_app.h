// What the recording half needs of the program around it: its main window
// (the hidden manager window that takes notices and the sent end message),
// its main dialog, and the process priority while a recording runs. The
// program fills it in; tests give a stand-in.
#pragma once

#include "platform/kernel/types.h"

namespace schedmgr {

class IRecApp {
public:
  virtual ~IRecApp() = default;
  // The manager's main window, null until it exists.
  virtual HWND mainWindow() = 0;
  // The main dialog's window, null while it is not open.
  virtual HWND mainDialog() = 0;
  // Raises the process to the configured recording priority ("RecProcPri"),
  // and back to normal; both may be called more than once.
  virtual void raiseRecordingPriority() = 0;
  virtual void restoreRecordingPriority() = 0;
};

} // namespace schedmgr
