// One kind of source behind the filter's byte stream. Operations answer 0
// for done and 1 for refused; positions and lengths are byte counts.
#pragma once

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
};

} // namespace netsrc
