/*
 * Keeps the Running flag in step with one window timer, so that stopping twice or a stray tick
 * does nothing.
 */
#include "roamview/sheet/busy_timer.h"

namespace roamview::sheet {

void BusyTimer::busy() { Running = SetTimer(Window, BusyTimerId, BusyTimeoutMs, nullptr) != 0; }

void BusyTimer::ready() {
  if (Running)
    KillTimer(Window, BusyTimerId);
  Running = false;
}

bool BusyTimer::timedOut(UINT_PTR TimerId) {
  if (TimerId != BusyTimerId || !Running)
    return false;
  ready();
  return true;
}

} // namespace roamview::sheet
