// The filter's tuning values: DWORDs of HKEY_LOCAL_MACHINE
// "Software\Corvane Corporation\Tavisk\encmux", read when the filter is
// made; a missing key or value leaves the default.
#pragma once

#include "platform/kernel/types.h"

namespace encmux {

struct EncmuxTuning {
  DWORD ThreadPriority = 1;
  DWORD VideoMaxBuffers = 70;
  DWORD VideoGiveupBuffers = 60;
  DWORD AudioMaxBuffers = 110;
  DWORD AudioGiveupBuffers = 100;
  DWORD InputMaxDroppedFrame = 5;
  DWORD SupplyEveryFrame = 1;
  DWORD SupplyMaxPercent = 1;
  DWORD SupplyNullMaxPercent = 5;
  DWORD SupplyGo = 50;
  DWORD SupplyNullStart = 10;
  DWORD SupplyNullStop = 20;
  DWORD IsSupplyNullBuffer = 0;
  // No registry value: the backlog psmux is told is the video queue beyond
  // the regular count; the audio count is kept and shown only.
  DWORD VideoRegularBuffers = 9;
  DWORD AudioRegularBuffers = 3;
};

EncmuxTuning readTuning();

} // namespace encmux
