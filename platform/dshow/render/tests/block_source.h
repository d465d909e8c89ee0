// A source of numbered blocks for the renderer tests.
#pragma once

#include "filters/test_filters.h"

#include <algorithm>
#include <functional>

namespace tavisk::dshow::test {

// Count blocks of a type's sample size (pictures, sound), each filled by
// Fill(block number, bytes), one frame time long and apart from 0.
class BlockSource final : public CSource {
public:
  using Filler = std::function<void(LONG Frame, BYTE *Data)>;
  // Defined after BlockPin, since the constructor has to create one.
  BlockSource(const CMediaType &Type, LONG Count, Filler Fill);
  ~BlockSource() override {
    // Deleting a pin takes it out of m_paStreams through its base class, which is what ends this
    // loop.
    while (!m_paStreams.empty())
      delete m_paStreams.back();
  }
};

class BlockPin final : public CSourceStream {
public:
  BlockPin(BlockSource *Owner, const CMediaType &Type, LONG Count, BlockSource::Filler Fill)
      : CSourceStream("Block pin", nullptr, Owner, "Out"), Type(Type), Count(Count), Fill(std::move(Fill)) {}
  HRESULT GetMediaType(CMediaType *Out) override {
    *Out = Type;
    return S_OK;
  }
  // Keeps whatever larger values the other pin asked for and raises the rest: two buffers, one
  // block's bytes each, alignment 1 in place of 0.
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override {
    ALLOCATOR_PROPERTIES Want = *Request, Got{};
    Want.cBuffers = std::max<LONG>(Want.cBuffers, 2);
    Want.cbBuffer = std::max<LONG>(Want.cbBuffer, LONG(Type.GetSampleSize()));
    Want.cbAlign = std::max<LONG>(Want.cbAlign, 1);
    return Allocator->SetProperties(&Want, &Got);
  }
  HRESULT OnThreadStartPlay() override {
    // A graph that is stopped and started again thus gets its blocks from number 0, stamped from
    // time 0.
    Next = 0;
    return S_OK;
  }
  HRESULT FillBuffer(IMediaSample *Sample) override {
    // S_FALSE makes the base class end the stream, so a Count of 0 gives an empty one.
    if (Next >= Count)
      return S_FALSE;
    BYTE *Data = nullptr;
    Sample->GetPointer(&Data);
    Fill(Next, Data);
    Sample->SetActualDataLength(LONG(Type.GetSampleSize()));
    // Block 3 runs from 3 to 4 frame times, so each block ends where the next begins.
    REFERENCE_TIME Start = REFERENCE_TIME(Next) * FrameTime, End = Start + FrameTime;
    Sample->SetTime(&Start, &End);
    Sample->SetSyncPoint(TRUE);
    ++Next;
    return S_OK;
  }

private:
  CMediaType Type;
  LONG Count;
  BlockSource::Filler Fill;
  LONG Next = 0;
};

inline BlockSource::BlockSource(const CMediaType &Type, LONG Count, Filler Fill)
    : CSource("Block source", nullptr, CLSID_NULL) {
  // The pointer needs no keeping: the base constructor enters the pin in its owner's list, and the
  // owner's destructor deletes it.
  new BlockPin(this, Type, Count, std::move(Fill));
}

} // namespace tavisk::dshow::test
