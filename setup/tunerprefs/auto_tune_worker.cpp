/*
 * Runs automatic tuning on its own thread and reports to a dialog by posted messages. The other
 * methods just signal events that run() waits on: a start gives the wait a 10 ms limit, each
 * timeout does one model step, and a stop or the last step makes it wait without limit again.
 * stop() joins the thread before the handles close.
 */
#include "setup/tunerprefs/auto_tune_worker.h"

#include "platform/kernel/kernel.h"

namespace tunerprefs {

namespace {

constexpr const char *AutoTuningEvent = "VDX-AUTOTUNING";
constexpr DWORD StepWaitMs = 10;

void closeHandle(HANDLE &Handle) {
  if (Handle)
    CloseHandle(Handle);
  Handle = nullptr;
}

} // namespace

bool AutoTuneWorker::start(HWND NewDialog, ChannelEntryModel *NewModel) {
  if (Thread)
    return true;
  // Opens the event without creating it, so start() fails unless it already exists.
  AutoTuning = OpenEvent(EVENT_ALL_ACCESS, FALSE, AutoTuningEvent);
  if (!AutoTuning)
    return false;
  SetEvent(AutoTuning);
  // Both are set before the thread exists, because run() reads them without a lock.
  Dialog = NewDialog;
  Model = NewModel;
  Quit = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  Start = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  Stop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (Quit && Start && Stop)
    Thread = CreateThread(nullptr, 0, &AutoTuneWorker::threadMain, this, 0, nullptr);
  if (!Thread) {
    closeAll();
    return false;
  }
  return true;
}

void AutoTuneWorker::scanStarted() {
  if (Start)
    SetEvent(Start);
}

void AutoTuneWorker::scanStopped() {
  if (Stop)
    SetEvent(Stop);
}

void AutoTuneWorker::stop() {
  if (Thread) {
    SetEvent(Quit);
    WaitForSingleObject(Thread, INFINITE);
  }
  closeAll();
}

void AutoTuneWorker::closeAll() {
  closeHandle(Thread);
  // Cleared before its handle closes, so other holders of the event do not go on seeing tuning as
  // active.
  if (AutoTuning)
    ResetEvent(AutoTuning);
  closeHandle(AutoTuning);
  closeHandle(Quit);
  closeHandle(Start);
  closeHandle(Stop);
}

DWORD WINAPI AutoTuneWorker::threadMain(LPVOID Self) {
  static_cast<AutoTuneWorker *>(Self)->run();
  return 0;
}

void AutoTuneWorker::run() {
  // Stop before start: a stop and a new start both pending leave the new scan running.
  const HANDLE Events[] = {Quit, Stop, Start};
  DWORD Timeout = INFINITE;
  for (;;) {
    const DWORD Woke = WaitForMultipleObjects(3, Events, FALSE, Timeout);
    if (Woke == WAIT_OBJECT_0)
      return;
    if (Woke == WAIT_OBJECT_0 + 1) {
      // If a new scan has already begun, this stop belongs to the old one and is ignored.
      if (!Model->scanning()) {
        Timeout = INFINITE;
        PostMessage(Dialog, WM_AUTOTUNE_ENDED, Model->currentFrequency(), 0);
      }
      continue;
    }
    if (Woke == WAIT_OBJECT_0 + 2) {
      Timeout = StepWaitMs;
      continue;
    }
    if (Woke != WAIT_TIMEOUT)
      return;
    const ChannelEntryModel::Step Step = Model->autoTuneStep();
    PostMessage(Dialog, WM_AUTOTUNE_SHOW, Step.Shown, 0);
    if (!Step.GoesOn) {
      Timeout = INFINITE;
      PostMessage(Dialog, WM_AUTOTUNE_ENDED, Model->currentFrequency(), 0);
    }
  }
}

} // namespace tunerprefs
