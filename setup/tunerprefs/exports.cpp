// The two dialog entries. They keep what the caller lends them for the call;
// the dialogs, the channel list and the tuning operations come with the area
// and tuner set-up.
#include "setup/tunerprefs/module_state.h"

#include "platform/com/com.h"

namespace tunerprefs {

namespace {
thread_local CallState Current;
} // namespace

BorrowedCall::BorrowedCall(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph, IQvxlHardwareInfo *Hardware) {
  Current = CallState{Parent, Tuner, Capgraph, Hardware};
}

BorrowedCall::~BorrowedCall() { Current = CallState{}; }

const CallState &currentCall() { return Current; }

} // namespace tunerprefs

TAVISK_EXPORT LONG TunerPrefs(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph, IQvxlHardwareInfo *Hardware) {
  tunerprefs::BorrowedCall Call(Parent, Tuner, Capgraph, Hardware);
  return E_NOTIMPL;
}

TAVISK_EXPORT LONG VideoConfig(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph,
                               IQvxlHardwareInfo *Hardware) {
  tunerprefs::BorrowedCall Call(Parent, Tuner, Capgraph, Hardware);
  return E_NOTIMPL;
}
