// One scan of the wizard: the capture component opened as the area set-up's
// client, the sweep engine bound to it, and the scan thread that runs the
// engine. Kept apart from the wizard's windows: the graph's headers and the
// class library's cannot meet in one file.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <memory>

namespace areasetup {

// Why a scan did not start; posted as WM_AUTOTUNE_FAILED's wParam.
enum ScanStartFailure : WPARAM {
  ScanStarted = 0,
  ScanBadSettings = 2,
  ScanNoComponent = 3,
  ScanNoCapgraph = 4,
  ScanNoTuner = 5,
  ScanInitCapgraph = 6,
  ScanInitGraph = 7,
  ScanNoTuningParts = 8,
  ScanNoThread = 10,
};

// Where the engine's channels go (called on the scan thread).
class FoundChannelSink {
public:
  virtual ~FoundChannelSink() = default;
  virtual HRESULT addFoundChannel(ULONG Hz, bool NoChannel) = 0;
};

class ScanSession {
public:
  // The engine reads its general settings for Region now.
  ScanSession(int Region, FoundChannelSink &Found);
  ~ScanSession();
  ScanSession(const ScanSession &) = delete;
  ScanSession &operator=(const ScanSession &) = delete;

  // Loads the standards' settings, opens the capture component for Page,
  // binds the engine and starts the scan thread. On a failure posts
  // WM_AUTOTUNE_FAILED with its code to Page and returns the code; what was
  // already opened stays held until end().
  WPARAM start(HWND Page, int Region);
  // Sets the stop event and waits for the scan thread, when there is one.
  void stopThread();
  // Tunes the first channel of the scanned range (Band: 1 cable, else antenna).
  void tuneFirstChannel(uint32_t Channel, int Band);
  // Lets go of the engine's pointers and closes the capture component.
  void end(HWND Page);

private:
  struct Parts;
  std::unique_ptr<Parts> P;
};

} // namespace areasetup
