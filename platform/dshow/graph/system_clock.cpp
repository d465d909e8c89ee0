/*
 * Creates the reference clock object and answers for IReferenceClock, leaving the advises to
 * CAdviseClock and other interfaces to CUnknown.
 */
#include "platform/dshow/graph/system_clock.h"

#include <new>

namespace tavisk::dshow {

SystemClock::SystemClock(LPUNKNOWN Outer, HRESULT *Result) : CUnknown("System clock", Outer, Result) {}

// Stopped in this body, while sourceTime() still resolves to this class; in a base destructor it
// no longer would.
SystemClock::~SystemClock() { stopServing(); }

CUnknown *SystemClock::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) SystemClock(Outer, Result);
}

STDMETHODIMP SystemClock::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IReferenceClock)
    return GetInterface(static_cast<IReferenceClock *>(this), Object);
  return CUnknown::NonDelegatingQueryInterface(Iid, Object);
}

} // namespace tavisk::dshow
