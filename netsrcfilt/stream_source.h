// One kind of source behind the filter's byte stream. Operations answer 0
// for done and 1 for refused; positions and lengths are byte counts.
#pragma once

#include "platform/com/com.h"
#include "platform/kernel/kernel.h"

#include <cstdint>

namespace netsrc {

class StreamSource {
public:
  virtual ~StreamSource() = default;
  virtual int Open(const char *Name) = 0;
  virtual int SetPosition(int64_t Position) = 0;
  // Reads Length bytes at the position last set; Actual is what arrived.
  virtual int Read(BYTE *Buffer, DWORD Length, BOOL Aligned, DWORD *Actual) = 0;
  // The total length (also what is available).
  virtual int64_t Size() = 0;
  virtual void Close() = 0;
  // Sources that answer the connect phase from the synthetic stream.
  virtual void SetConnectPhase(int InPhase) {}
  // True when setting Position and reading Length bytes there would be
  // answered without waiting for anything (data still to arrive, a reply):
  // such a request may be served on the thread that waits for it, which
  // saves two thread switches. Called under the stream's lock; false when
  // in doubt.
  virtual bool ServesAtOnce(int64_t Position, DWORD Length) { return false; }
  // Why the last position or read was refused or came short: S_FALSE when
  // that is all there is (the end, or what has been written so far), an
  // error when the source failed (its server went away or fell silent).
  virtual HRESULT Failure() const { return S_FALSE; }
  // True while every request must wait (a hold on a paused stream); such a
  // request is not refused, it waits until this ends.
  virtual bool Held() const { return false; }
};

} // namespace netsrc
