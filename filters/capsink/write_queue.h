// CapsinkWriteQueue: the samples waiting for the write thread, each held
// with one reference. The streaming thread appends, the write thread takes
// from the head; the allocator's buffer count bounds its length.
#pragma once

#include "platform/dshow/base/locks.h"
#include "platform/dshow/dshow.h"

#include <deque>

namespace capsink {

class CapsinkWriteQueue {
public:
  ~CapsinkWriteQueue() { releaseAll(); }
  // Takes over the caller's reference.
  void append(IMediaSample *Sample) {
    CAutoLock Hold(&Lock);
    Samples.push_back(Sample);
  }
  IMediaSample *head() {
    CAutoLock Hold(&Lock);
    return Samples.empty() ? nullptr : Samples.front();
  }
  void removeHead() {
    IMediaSample *Sample = nullptr;
    {
      CAutoLock Hold(&Lock);
      if (Samples.empty())
        return;
      Sample = Samples.front();
      Samples.pop_front();
    }
    Sample->Release();
  }
  DWORD count() {
    CAutoLock Hold(&Lock);
    return DWORD(Samples.size());
  }
  void releaseAll() {
    std::deque<IMediaSample *> Taken;
    {
      CAutoLock Hold(&Lock);
      Taken.swap(Samples);
    }
    for (IMediaSample *Sample : Taken)
      Sample->Release();
  }

private:
  CCritSec Lock;
  std::deque<IMediaSample *> Samples;
};

} // namespace capsink
