// CMemStream: the bytes behind the capsule source's reader pin, read from
// the open tape. A capsule still being recorded is presented as long and
// its reads wait for the writer; an MPEG-1 capsule is presented in 2352-byte
// units for every 2324 stored bytes.
#pragma once

#include <atomic>
#include <mutex>

#include "filters/capsource/tape_access.h"
#include "platform/dshow/base/base.h"

namespace capsource {

// Presented and stored sizes of an MPEG-1 capsule: whole 2324-byte sectors
// only, each shown as 2352 bytes.
inline constexpr int64_t kStoredSector = 2324;
inline constexpr int64_t kPresentedSector = 2352;
inline int64_t presentedOf(int64_t Stored) { return Stored / kStoredSector * kPresentedSector; }
inline int64_t storedOf(int64_t Presented) { return Presented / kPresentedSector * kStoredSector; }

// How long a chasing read waits before it asks for the missing bytes again,
// and how many reads pass between two questions about the tape's status.
inline constexpr DWORD kChaseRetryMs = 500;
inline constexpr int kStatusEveryReads = 5;

class CMemStream final : public CAsyncStream {
public:
  CMemStream();
  ~CMemStream() override;

  // A loaded capsule: the tape it reads, its presented length, and how.
  void setUp(TapeAccess *Tape, int64_t Length, bool Mpeg1, bool Chasing);
  // Forgets the tape (it was closed) and every position.
  void reset();

  HRESULT SetPointer(LONGLONG Position) override;
  HRESULT Read(BYTE *Buffer, DWORD Length, BOOL Aligned, LPDWORD Read) override;
  LONGLONG Size(LONGLONG *Available = nullptr) override;
  DWORD Alignment() override { return 1; }
  void Lock() override { Mutex.lock(); }
  void Unlock() override { Mutex.unlock(); }
  // A flush or a stop: a read waiting for the writer returns what it has.
  void Cancel(bool On) override;
  // Only a chasing read waits (for the writer).
  bool ReadsNeverWait() override { return !Chasing.load(); }

  bool chasing() const { return Chasing.load(); }

private:
  // Whether a chasing read goes on: asks for the tape's status every fifth
  // read and ends the chase when the recording has ended, or the stream
  // after the ReadSoFar bytes of this read when the tape was deleted.
  bool checkStatus(uint64_t ReadSoFar);

  std::recursive_mutex Mutex;  // the stream lock: one read or seek at a time
  TapeAccess *Tape = nullptr;
  std::atomic<int64_t> Length{0};  // presented
  int64_t Requested = 0;           // presented position of the next read
  int64_t LastEnd = 0;             // presented position after the last read
  bool Mpeg1 = false;
  std::atomic<bool> Chasing{false};
  int ReadCount = 0;
  HANDLE Cancelled;  // manual-reset event, set while reads must not wait
};

}  // namespace capsource
