// The queue of one input: EncmuxSampleRecords in arrival order under a lock
// of their own. The capture thread appends; the worker reads, changes and
// takes records one operation at a time; a flush empties it.
#pragma once

#include "platform/dshow/base/locks.h"
#include "platform/dshow/dshow.h"

#include <cstdint>
#include <deque>

namespace encmux {

struct EncmuxSampleRecord {
  IMediaSample *Sample = nullptr; // one reference while queued (null in tests)
  const BYTE *Data = nullptr;
  LONG Length = 0;
  REFERENCE_TIME Start = 0;
  REFERENCE_TIME Stop = 0;
  // A picture's repeat count (extra times it is encoded); a sound block's
  // TV audio mode.
  uint32_t Word = 0;
};

class SampleQueue {
public:
  ~SampleQueue() { clear(); }
  // Takes over the record's reference.
  void push(const EncmuxSampleRecord &Record);
  size_t size();
  // A copy of record I, without a reference.
  EncmuxSampleRecord at(size_t I);
  // A copy with its own reference on the sample, for use outside the lock:
  // a flush meanwhile cannot free the data. Give it back with release().
  EncmuxSampleRecord hold(size_t I);
  static void release(EncmuxSampleRecord &Record);
  void setWord(size_t I, uint32_t Word);
  void setStart(size_t I, REFERENCE_TIME Start);
  // Adds to the repeat count of the last record; false when there is none.
  bool addToLastWord(uint32_t Add);
  void popFront();
  // Takes record I off when it is still the one given; false otherwise (a
  // flush took it meanwhile).
  bool removeAt(size_t I, IMediaSample *Sample, const BYTE *Data);
  void clear();

private:
  CCritSec Lock;
  std::deque<EncmuxSampleRecord> Records;
};

} // namespace encmux
