// How a copy or export worker shows its progress and learns of a cancel.
// The explorer's progress dialogs implement it; until a dialog is given a
// worker runs with the plain object, which only keeps the cancel flag.
// Every failure after the progress exists is turned into Cancel, and the
// worker's loops then run out and its final step cleans up.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace shelfview {

class WorkerProgress {
public:
  virtual ~WorkerProgress() = default;
  // Shows the progress (modeless); false when it cannot be.
  virtual bool Create() { return true; }
  // While the application's recording-pause flag is set, the pump waits.
  virtual void EnablePause() {}
  virtual void SetPos(int Percent) { (void)Percent; }
  virtual void ShowRemaining(int64_t Seconds) { (void)Seconds; }
  // Pumps pending messages, then answers the flag.
  virtual bool IsCancelled() { return Cancelled; }
  // What the Cancel button does.
  virtual void Cancel() { Cancelled = true; }

protected:
  bool Cancelled = false;
};

// Makes the progress of one run, with its caption's string identifier.
using ProgressFactory = std::function<std::unique_ptr<WorkerProgress>(UINT Caption)>;

} // namespace shelfview
