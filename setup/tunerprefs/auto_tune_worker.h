// The channel entry dialog's auto-tuner: a thread that, once started, takes
// a scan step every 10 ms through ChannelEntryModel::autoTuneStep until the
// step says the scan ended or the dialog stops it.
//
// It never calls into the dialog's window: it posts what to show
// (WM_AUTOTUNE_SHOW) and that a scan ended (WM_AUTOTUNE_ENDED), both with the
// frequency in wParam. The dialog's thread only sets events, and waits for
// the thread only at destruction, which the thread cannot block.
//
// While the worker exists the TV graph's event "VDX-AUTOTUNING" is set, which
// keeps the TV sound off during the noise of a scan.
#pragma once

#include "setup/tunerprefs/channel_entry_model.h"

#include "platform/user/user.h"

namespace tunerprefs {

inline constexpr UINT WM_AUTOTUNE_SHOW = WM_APP + 0x43;
inline constexpr UINT WM_AUTOTUNE_ENDED = WM_APP + 0x44;

class AutoTuneWorker {
public:
  AutoTuneWorker() = default;
  ~AutoTuneWorker() { stop(); }
  AutoTuneWorker(const AutoTuneWorker &) = delete;
  AutoTuneWorker &operator=(const AutoTuneWorker &) = delete;

  // Starts the thread for Dialog; false (no worker) without the TV graph's
  // event or when an event or the thread cannot be made.
  bool start(HWND Dialog, ChannelEntryModel *Model);
  bool running() const { return Thread != nullptr; }
  // A scan was started or stopped on the model.
  void scanStarted();
  void scanStopped();
  // Ends the thread (waiting for it) and clears the TV graph's event.
  void stop();

private:
  static DWORD WINAPI threadMain(LPVOID Self);
  void run();
  void closeAll();

  HWND Dialog = nullptr;
  ChannelEntryModel *Model = nullptr;
  HANDLE AutoTuning = nullptr;
  HANDLE Quit = nullptr;
  HANDLE Start = nullptr;
  HANDLE Stop = nullptr;
  HANDLE Thread = nullptr;
};

} // namespace tunerprefs
