// What the library keeps between its start and its exit, and the state of
// the one call in progress.
#pragma once

#include "setup/tunerprefs/tunerprefs.h"

namespace tunerprefs {

// The suite's resource library, loaded at module start (null when the named
// file did not load: resources then come from this library itself).
HMODULE resourceModule();
// This library, and the thread that loaded it.
HINSTANCE libraryInstance();
DWORD loadThreadId();

// The window and the three interfaces that the caller lends for one call;
// no reference is taken, they are valid until the export returns.
struct CallState {
  HWND Parent = nullptr;
  IQvxlTVTuner *Tuner = nullptr;
  ICapgraph *Capgraph = nullptr;
  IQvxlHardwareInfo *Hardware = nullptr;
};

// Sets the call state for the life of an export call and clears it after.
class BorrowedCall {
public:
  BorrowedCall(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph, IQvxlHardwareInfo *Hardware);
  ~BorrowedCall();
  BorrowedCall(const BorrowedCall &) = delete;
  BorrowedCall &operator=(const BorrowedCall &) = delete;
};

const CallState &currentCall();

} // namespace tunerprefs
