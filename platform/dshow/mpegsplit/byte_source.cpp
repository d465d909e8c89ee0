#include "platform/dshow/mpegsplit/byte_source.h"

namespace tavisk::dshow::mpegsplit {

namespace {

// How often a wait for the reader looks at the stop flag.
constexpr DWORD kStopCheckMs = 20;

} // namespace

ByteSource::ByteSource(IAsyncReader *Reader) : Reader(Reader) {
  Reader->AddRef();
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
  if (Pending) {
    // The reader still writes into our buffer: it must hand it back before
    // the buffer goes.
    Reader->BeginFlush();
    IMediaSample *Sample = nullptr;
    DWORD_PTR User = 0;
    Reader->WaitForNext(INFINITE, &Sample, &User);
    if (Sample)
      Sample->Release();
    Reader->EndFlush();
  }
  if (Allocator) {
    Allocator->Decommit();
    Allocator->Release();
  }
  Reader->Release();
}

bool ByteSource::collect(const std::atomic<bool> &Stop, IMediaSample **Sample, HRESULT *Result) {
  for (;;) {
    DWORD_PTR User = 0;
    *Sample = nullptr;
    *Result = Reader->WaitForNext(kStopCheckMs, Sample, &User);
    if (*Result != VFW_E_TIMEOUT || *Sample) {
      Pending = false;
      return true;
    }
    if (Stop)
      return false;
  }
}

HRESULT ByteSource::read(LONGLONG Position, std::vector<uint8_t> &Out, LONG *Got, const std::atomic<bool> &Stop) {
  *Got = 0;
  if (!Ready)
    return E_UNEXPECTED;
  IMediaSample *Sample = nullptr;
  HRESULT Result = S_OK;
  if (Pending) {
    // A request left out when an earlier read was stopped: its bytes are
    // stale.
    if (!collect(Stop, &Sample, &Result))
      return VFW_E_WRONG_STATE;
    if (Sample)
      Sample->Release();
  }
  // A position whose bytes no sample time can name (far past any real
  // stream's end, where a seek may aim) holds nothing.
  if (Position < 0 || Position > kLastPosition)
    return S_FALSE;
  // The request starts on the reader's alignment; the bytes before Position
  // are read and left out.
  const LONGLONG Start = Position / Align * Align;
  const LONG Lead = LONG(Position - Start);
  const LONG Length = (kChunkBytes - Lead) / Align * Align;
  Result = Allocator->GetBuffer(&Sample, nullptr, nullptr, 0);
  if (FAILED(Result))
    return Result;
  REFERENCE_TIME From = Start * UNITS, To = (Start + Length) * UNITS;
  Sample->SetTime(&From, &To);
  Result = Reader->Request(Sample, 0);
  if (FAILED(Result)) {
    Sample->Release();
    return Result;
  }
  Pending = true;
  if (!collect(Stop, &Sample, &Result))
    return VFW_E_WRONG_STATE;
  if (!Sample)
    return FAILED(Result) ? Result : E_UNEXPECTED;
  const LONG Actual = SUCCEEDED(Result) ? Sample->GetActualDataLength() : 0;
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  if (Actual > Lead) {
    Out.insert(Out.end(), Data + Lead, Data + Actual);
    *Got = Actual - Lead;
  }
  Sample->Release();
  if (FAILED(Result))
    return Result;
  return Actual == Length ? S_OK : S_FALSE;
}

HRESULT ByteSource::readNow(LONGLONG Position, LONG Length, std::vector<uint8_t> &Out) {
  const size_t Before = Out.size();
  Out.resize(Before + size_t(Length));
  HRESULT Result = Reader->SyncRead(Position, Length, Out.data() + Before);
  if (FAILED(Result))
    Out.resize(Before);
  return Result;
}

void ByteSource::length(LONGLONG *Total, LONGLONG *Available) {
  *Total = *Available = 0;
  if (FAILED(Reader->Length(Total, Available)))
    *Total = *Available = 0;
}

} // namespace tavisk::dshow::mpegsplit
