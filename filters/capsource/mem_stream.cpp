#include "filters/capsource/mem_stream.h"

#include <algorithm>
#include <cstring>

namespace capsource {

CMemStream::CMemStream() : Cancelled(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

CMemStream::~CMemStream() {
  if (Cancelled)
    CloseHandle(Cancelled);
}

void CMemStream::setUp(TapeAccess *NewTape, int64_t NewLength, bool NewMpeg1, bool NewChasing) {
  std::lock_guard<std::recursive_mutex> Guard(Mutex);
  Tape = NewTape;
  Length = NewLength;
  Mpeg1 = NewMpeg1;
  Chasing = NewChasing;
  Requested = LastEnd = 0;
  ReadCount = 0;
}

void CMemStream::reset() { setUp(nullptr, 0, false, false); }

void CMemStream::Cancel(bool On) {
  if (On)
    SetEvent(Cancelled);
  else
    ResetEvent(Cancelled);
}

LONGLONG CMemStream::Size(LONGLONG *Available) {
  const int64_t Now = Length.load();
  if (Available)
    *Available = Now;
  return Now;
}

HRESULT CMemStream::SetPointer(LONGLONG Position) {
  std::lock_guard<std::recursive_mutex> Guard(Mutex);
  if (Position < 0 || Position > Length.load())
    return S_FALSE;
  if (Position != LastEnd) {
    if (!Tape || !Tape->isOpen())
      return E_FAIL;
    if (Tape->seek(uint64_t(Mpeg1 ? storedOf(Position) : Position)) != 0)
      return E_FAIL;
  }
  Requested = Position;
  return S_OK;
}

bool CMemStream::checkStatus(uint64_t ReadSoFar) {
  if (++ReadCount < kStatusEveryReads)
    return true;
  ReadCount = 0;
  TapeFacts Facts;
  const DWORD Code = Tape->queryFacts(Facts);
  if (Code == kTapeGone) {
    // A forced delete took the tape: what was read is all there will be.
    Length = Requested + int64_t(ReadSoFar);
    Chasing = false;
    return true;
  }
  if (Code != 0)
    return false;
  if (Facts.Status != kStatusRecording) {
    // The recording has ended: from now on the capsule is what was written,
    // all of it readable (not only what the writer had last vouched for).
    Length = Mpeg1 ? presentedOf(Facts.MovieSize) : Facts.MovieSize;
    Chasing = false;
    Tape->reload();
  }
  return true;
}

HRESULT CMemStream::Read(BYTE *Buffer, DWORD Count, BOOL, LPDWORD ReadOut) {
  std::lock_guard<std::recursive_mutex> Guard(Mutex);
  *ReadOut = 0;
  // Whatever is not read stays zero; only that part is cleared, once the
  // read is over, so a whole read touches its buffer once.
  struct ZeroRest {
    BYTE *Buffer;
    DWORD Count;
    LPDWORD Done;
    ~ZeroRest() { std::memset(Buffer + *Done, 0, Count - *Done); }
  } Zero{Buffer, Count, ReadOut};
  if (!Tape || !Tape->isOpen())
    return E_FAIL;
  auto Wanted = [&] { return uint64_t(std::clamp<int64_t>(Length.load() - Requested, 0, int64_t(Count))); };
  uint64_t Want = Wanted();
  uint64_t Total = 0;
  HRESULT Result = S_OK;
  while (Total < Want) {
    if (Chasing) {
      if (!checkStatus(Total))
        break;  // the database no longer answers: report what was read
      Want = std::min<uint64_t>(Want, Wanted());
      if (Total >= Want)
        break;
    }
    uint64_t Got = 0;
    const DWORD Code = Tape->read(Buffer + Total, Want - Total, &Got);
    Total += std::min(Got, Want - Total);
    if (Code == 0 && Got > 0)
      continue;
    if (Chasing && (Code == kEndOfData || Code == 0)) {
      // The writer has not got this far yet. A flush or a stop ends the
      // wait at once, so they never wait for the writer.
      if (WaitForSingleObject(Cancelled, kChaseRetryMs) == WAIT_OBJECT_0) {
        Result = S_FALSE;
        break;
      }
      continue;
    }
    if (Code != kEndOfData && Code != 0) {
      *ReadOut = DWORD(Total);
      return E_FAIL;
    }
    // The end of a finished capsule: a stream already past its length reads
    // zeros; otherwise the read is short.
    if (LastEnd > Length.load()) {
      std::memset(Buffer + Total, 0, Want - Total);
      Total = Want;
    } else {
      Result = S_FALSE;
    }
    break;
  }
  *ReadOut = DWORD(Total);
  LastEnd = Requested + int64_t(Total);
  Requested = LastEnd;
  return Result;
}

}  // namespace capsource
