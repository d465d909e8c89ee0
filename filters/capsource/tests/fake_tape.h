// A tape in memory behind the capsule source's TapeAccess seam: the test is
// the writer, appending bytes, ending the recording or breaking the
// database, and looks at what the source asked for.
#pragma once

#include "filters/capsource/tape_access.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace capsource::test {

class FakeTape final : public TapeAccess {
public:
  struct Shared {
    std::mutex Lock;
    std::vector<uint8_t> Data;
    uint32_t Status = 0;
    uint32_t LengthMs = 0;
    DWORD OpenResult = 0;     // what open answers
    DWORD QueryResult = 0;    // what queryFacts answers
    int Reloads = 0;
    DWORD ReadFault = 0;      // a code other than 2005 that reads answer
    std::vector<DWORD> OpenedIDs;
    std::vector<bool> OpenedWithNotice;
    std::vector<uint64_t> Seeks;
    int Closes = 0;
    int Queries = 0;
    int Reads = 0;
  };

  explicit FakeTape(Shared &S) : S(S) {}

  DWORD open(HWND, DWORD TapeID, bool WithNotice) override {
    std::lock_guard<std::mutex> Guard(S.Lock);
    S.OpenedIDs.push_back(TapeID);
    S.OpenedWithNotice.push_back(WithNotice);
    if (S.OpenResult)
      return S.OpenResult;
    Open = true;
    Position = 0;
    Facts = factsLocked();
    return 0;
  }
  void close() override {
    std::lock_guard<std::mutex> Guard(S.Lock);
    if (Open)
      ++S.Closes;
    Open = false;
  }
  bool isOpen() const override { return Open; }
  TapeFacts openedFacts() const override { return Facts; }
  DWORD queryFacts(TapeFacts &Out) override {
    std::lock_guard<std::mutex> Guard(S.Lock);
    ++S.Queries;
    if (S.QueryResult)
      return S.QueryResult;
    Out = factsLocked();
    return 0;
  }
  DWORD reload() override {
    std::lock_guard<std::mutex> Guard(S.Lock);
    ++S.Reloads;
    return 0;
  }
  DWORD read(uint8_t *Buffer, uint64_t Count, uint64_t *Read) override {
    std::lock_guard<std::mutex> Guard(S.Lock);
    ++S.Reads;
    *Read = 0;
    if (S.ReadFault)
      return S.ReadFault;
    const uint64_t Have = Position < S.Data.size() ? S.Data.size() - Position : 0;
    const uint64_t Take = Count < Have ? Count : Have;
    std::copy(S.Data.begin() + Position, S.Data.begin() + Position + Take, Buffer);
    Position += Take;
    *Read = Take;
    return Take < Count ? kEndOfData : 0;
  }
  DWORD seek(uint64_t To) override {
    std::lock_guard<std::mutex> Guard(S.Lock);
    S.Seeks.push_back(To);
    Position = To;
    return 0;
  }

private:
  TapeFacts factsLocked() const {
    TapeFacts F;
    F.Status = S.Status;
    F.MovieSize = int64_t(S.Data.size());
    F.LengthMs = S.LengthMs;
    return F;
  }
  Shared &S;
  bool Open = false;
  uint64_t Position = 0;
  TapeFacts Facts;
};

// Program stream bytes: an MPEG-2 pack of 2048 bytes at MuxRate bit/s whose
// one video packet starts with a sequence header when Sequence is set, and
// an MPEG-1 pack of 2048 bytes.
std::vector<uint8_t> mpeg2Pack(uint64_t MuxRate, bool Sequence);
std::vector<uint8_t> mpeg1Pack(uint64_t MuxRate);

}  // namespace capsource::test
