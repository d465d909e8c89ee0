// The system reference clock: the kernel family's monotonic time in 100 ns
// units, at the rate TAVISK_CLOCK_RATE asks for, so tests of timed
// playback take a fraction of real time. Its advises are served as every
// clock's are (CAdviseClock).
#pragma once

#include "platform/dshow/base/advise_clock.h"
#include "platform/dshow/base/base.h"

namespace tavisk::dshow {

class SystemClock final : public CUnknown, public CAdviseClock {
public:
  SystemClock(LPUNKNOWN Outer, HRESULT *Result);
  ~SystemClock() override;
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

private:
  REFERENCE_TIME sourceTime() const override { return monotonicTime(); }
};

} // namespace tavisk::dshow
