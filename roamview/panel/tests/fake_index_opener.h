// Index data in memory for the film roll's tests: an opener whose readers
// read a byte vector that the test may grow, cut or make fail, and that
// counts what was opened and which records were read.
#pragma once

#include "roamview/panel/index_source.h"

#include "common/filmroll_core/index_layout.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace roamview::panel::test {

using tavisk::filmroll::HeaderBytes;
using tavisk::filmroll::PictureAt;
using tavisk::filmroll::PictureBytes;
using tavisk::filmroll::RecordBytes;

// The picture bytes of record N: a pattern that differs from record to
// record and from byte to byte.
inline uint8_t pictureByte(uint32_t N, size_t I) { return uint8_t(N * 37 + I * 11 + (I >> 8)); }

// A header that claims Count records, then Held records (Held may be fewer:
// a count past the data); record n at Step x n bytes, its sound mode
// Mode(n), its picture pictureByte(n, i).
template <typename ModeFn>
std::vector<uint8_t> makeIndex(uint32_t Count, uint32_t Held, uint64_t Step, ModeFn Mode) {
  std::vector<uint8_t> Bytes(HeaderBytes + size_t(Held) * RecordBytes, 0);
  std::memcpy(Bytes.data() + 28, &Count, 4);
  for (uint32_t N = 0; N < Held; ++N) {
    uint8_t *Record = Bytes.data() + HeaderBytes + size_t(N) * RecordBytes;
    std::memcpy(Record, &N, 4);
    Record[6] = uint8_t(Mode(N));
    const uint64_t Position = Step * N;
    std::memcpy(Record + 8, &Position, 8);
    for (size_t I = 0; I < PictureBytes; ++I)
      Record[PictureAt + I] = pictureByte(N, I);
  }
  return Bytes;
}
inline std::vector<uint8_t> makeIndex(uint32_t Count, uint64_t Step = 1000) {
  return makeIndex(Count, Count, Step, [](uint32_t) { return 0; });
}

class FakeIndexOpener : public IIndexOpener {
public:
  void setData(std::vector<uint8_t> Bytes) {
    std::lock_guard Lock(Mutex);
    Data = std::move(Bytes);
  }
  // Opening fails while set.
  void setRefuse(bool On) { Refuse = On; }
  // Reads fail as a failing server call would, while set.
  void setFailReads(bool On) { FailReads = On; }

  std::unique_ptr<IIndexReader> open(const std::string &Name, int Kind) override {
    Opens.fetch_add(1);
    if (Refuse)
      return nullptr;
    LastName = Name;
    LastKind = Kind;
    return std::make_unique<Reader>(*this);
  }

  // The record number of every record-sized read at a record's offset.
  std::vector<uint32_t> recordReads() {
    std::lock_guard Lock(Mutex);
    return Reads;
  }
  void clearReads() {
    std::lock_guard Lock(Mutex);
    Reads.clear();
  }
  int openNow() const { return Open.load(); }
  int opens() const { return Opens.load(); }
  std::string LastName;
  int LastKind = -1;

private:
  class Reader : public IIndexReader {
  public:
    explicit Reader(FakeIndexOpener &Owner) : Owner(Owner) { Owner.Open.fetch_add(1); }
    ~Reader() override { Owner.Open.fetch_sub(1); }
    bool seek(uint64_t Offset) override {
      At = Offset;
      return true;
    }
    ReadOutcome read(uint8_t *Buffer, size_t Count) override {
      if (Owner.FailReads)
        return {0, true};
      std::lock_guard Lock(Owner.Mutex);
      if (Count == RecordBytes && At >= HeaderBytes && (At - HeaderBytes) % RecordBytes == 0)
        Owner.Reads.push_back(uint32_t((At - HeaderBytes) / RecordBytes));
      const size_t Left = At < Owner.Data.size() ? size_t(Owner.Data.size() - At) : 0;
      const size_t Got = Count < Left ? Count : Left;
      if (Got)
        std::memcpy(Buffer, Owner.Data.data() + At, Got);
      At += Got;
      return {Got, false};
    }

  private:
    FakeIndexOpener &Owner;
    uint64_t At = 0;
  };

  std::mutex Mutex;
  std::vector<uint8_t> Data;
  std::vector<uint32_t> Reads;
  std::atomic<bool> Refuse{false}, FailReads{false};
  std::atomic<int> Open{0}, Opens{0};
};

} // namespace roamview::panel::test
