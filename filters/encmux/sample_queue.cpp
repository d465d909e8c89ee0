/*
 * Keeps one input's records in a deque, and each operation takes the lock for itself. Two calls in
 * a row, such as size() and then at(), can therefore see different queues, so an index past the
 * end gives an empty record or changes nothing. The queue's own references are given back through
 * release() after the lock is dropped, so a sample's Release never runs under it.
 */
#include "filters/encmux/sample_queue.h"

namespace encmux {

void SampleQueue::push(const EncmuxSampleRecord &Record) {
  CAutoLock Hold(&Lock);
  Records.push_back(Record);
}

size_t SampleQueue::size() {
  CAutoLock Hold(&Lock);
  return Records.size();
}

EncmuxSampleRecord SampleQueue::at(size_t I) {
  CAutoLock Hold(&Lock);
  return I < Records.size() ? Records[I] : EncmuxSampleRecord{};
}

EncmuxSampleRecord SampleQueue::hold(size_t I) {
  CAutoLock Hold(&Lock);
  if (I >= Records.size())
    return {};
  EncmuxSampleRecord Copy = Records[I];
  // Added while the lock still keeps the record queued: a moment later popFront() or clear() could
  // give back the last reference.
  if (Copy.Sample)
    Copy.Sample->AddRef();
  return Copy;
}

void SampleQueue::release(EncmuxSampleRecord &Record) {
  if (Record.Sample)
    Record.Sample->Release();
  Record.Sample = nullptr;
}

void SampleQueue::setWord(size_t I, uint32_t Word) {
  CAutoLock Hold(&Lock);
  if (I < Records.size())
    Records[I].Word = Word;
}

void SampleQueue::setStart(size_t I, REFERENCE_TIME Start) {
  CAutoLock Hold(&Lock);
  if (I < Records.size())
    Records[I].Start = Start;
}

bool SampleQueue::addToLastWord(uint32_t Add) {
  CAutoLock Hold(&Lock);
  if (Records.empty())
    return false;
  Records.back().Word += Add;
  return true;
}

void SampleQueue::popFront() {
  EncmuxSampleRecord Taken;
  {
    CAutoLock Hold(&Lock);
    if (Records.empty())
      return;
    Taken = Records.front();
    Records.pop_front();
  }
  release(Taken);
}

bool SampleQueue::removeAt(size_t I, IMediaSample *Sample, const BYTE *Data) {
  EncmuxSampleRecord Taken;
  {
    CAutoLock Hold(&Lock);
    if (I >= Records.size() || Records[I].Sample != Sample || Records[I].Data != Data)
      return false;
    Taken = Records[I];
    Records.erase(Records.begin() + std::ptrdiff_t(I));
  }
  release(Taken);
  return true;
}

void SampleQueue::clear() {
  std::deque<EncmuxSampleRecord> Taken;
  {
    CAutoLock Hold(&Lock);
    // The swap empties the queue in one step.
    Taken.swap(Records);
  }
  for (EncmuxSampleRecord &Record : Taken)
    release(Record);
}

} // namespace encmux
