#include "platform/dshow/mpegsplit/byte_source.h"

namespace tavisk::dshow::mpegsplit {

ByteSource::ByteSource(IAsyncReader *Reader) : Reader(Reader) {
  ALLOCATOR_PROPERTIES Want{1, kChunkBytes, 1, 0};
  if (FAILED(Reader->RequestAllocator(nullptr, &Want, &Allocator)) || !Allocator)
    return;
  ALLOCATOR_PROPERTIES Got{};
  if (FAILED(Allocator->GetProperties(&Got)) || Got.cbBuffer < kChunkBytes || FAILED(Allocator->Commit()))
    return;
  Align = Got.cbAlign > 0 ? Got.cbAlign : 1;
  Ready = true;
}

ByteSource::~ByteSource() {
  if (!Allocator)
    return;
  Allocator->Decommit();
  Allocator->Release();
}

HRESULT ByteSource::read(LONGLONG Position, std::vector<uint8_t> &Out, LONG *Got) {
  *Got = 0;
  if (!Ready)
    return E_UNEXPECTED;
  // The request starts on the reader's alignment; the bytes before Position
  // are read and left out.
  const LONGLONG Start = Position / Align * Align;
  const LONG Lead = LONG(Position - Start);
  const LONG Length = (kChunkBytes - Lead) / Align * Align;
  IMediaSample *Sample = nullptr;
  HRESULT Result = Allocator->GetBuffer(&Sample, nullptr, nullptr, 0);
  if (FAILED(Result))
    return Result;
  REFERENCE_TIME From = Start * UNITS, To = (Start + Length) * UNITS;
  Sample->SetTime(&From, &To);
  Result = Reader->SyncReadAligned(Sample);
  const LONG Actual = Sample->GetActualDataLength();
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  if (SUCCEEDED(Result) && Actual > Lead) {
    Out.insert(Out.end(), Data + Lead, Data + Actual);
    *Got = Actual - Lead;
  }
  Sample->Release();
  if (FAILED(Result))
    return Result;
  return Actual == Length ? S_OK : S_FALSE;
}

} // namespace tavisk::dshow::mpegsplit
