// The scan thread: runs one sweep, then waits for the stop event, which the
// wizard sets both to stop a running sweep and to let a finished one end.
// The event exists only while the thread does.
#pragma once

#include "setup/areasetup/auto_tune_sweep.h"

namespace areasetup {

class ScanThread {
public:
  ScanThread() = default;
  ~ScanThread() { stop(); }
  ScanThread(const ScanThread &) = delete;
  ScanThread &operator=(const ScanThread &) = delete;

  // Creates the stop event (manual reset, clear) and the thread that runs
  // Engine. S_OK also when a thread already runs; E_FAIL when the event
  // cannot be made; the system error when the thread cannot start.
  HRESULT start(CAutoTuneSweep &Engine);
  // Sets the event, waits for the thread to end and closes both.
  void stop();
  bool running() const { return Thread != nullptr; }

private:
  static DWORD WINAPI threadMain(LPVOID Parameter);

  CAutoTuneSweep *Engine = nullptr;
  HANDLE Thread = nullptr;
  HANDLE StopEvent = nullptr;
};

} // namespace areasetup
