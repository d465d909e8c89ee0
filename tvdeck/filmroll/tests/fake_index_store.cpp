/*
 * Builds index bytes by hand and plays them back through the store interface, with failures on
 * request. Tests fill one shared byte vector with setIndex and grow it with appendIndex; open
 * hands out a numbered handle with its own offset, which seek sets and read advances. Pending
 * failures are used up before a call does its work, and the call counts include the failed calls.
 */
#include "tvdeck/filmroll/tests/fake_index_store.h"

#include <algorithm>
#include <cstring>

namespace tvdeck::filmroll::test {

namespace {

// Writes the low byte first whatever the host's byte order: 0xDEAD becomes AD DE 00 00.
void put32(std::vector<uint8_t> &Bytes, size_t At, uint32_t Value) {
  for (int I = 0; I < 4; ++I)
    Bytes[At + I] = uint8_t(Value >> (8 * I));
}

constexpr size_t kFakeHeader = 328, kFakeRecord = 7220;

} // namespace

std::vector<uint8_t> indexHeader(uint32_t Count, uint32_t Decoy) {
  std::vector<uint8_t> Header(kFakeHeader, 0);
  std::memcpy(Header.data(), "SSix", 4);
  put32(Header, 4, 328);
  put32(Header, 16, Decoy);
  put32(Header, 20, Decoy);
  put32(Header, 28, Count);
  return Header;
}

std::vector<uint8_t> indexRecord(uint64_t Position, uint8_t AudioKind, uint8_t PictureByte) {
  std::vector<uint8_t> Record(kFakeRecord, PictureByte);
  // Clears the fields ahead of the thumbnail, which the constructor had filled with PictureByte
  // too; otherwise the bytes not set below would vary with the picture.
  std::fill(Record.begin(), Record.begin() + 20, 0);
  Record[6] = AudioKind;
  put32(Record, 8, uint32_t(Position));
  put32(Record, 12, uint32_t(Position >> 32));
  return Record;
}

std::vector<uint8_t> indexData(uint32_t Count, int64_t Step) {
  std::vector<uint8_t> Bytes = indexHeader(Count);
  Bytes.reserve(kFakeHeader + size_t(Count) * kFakeRecord);
  for (uint32_t N = 0; N < Count; ++N) {
    const std::vector<uint8_t> Record = indexRecord(uint64_t(Step) * N, 0, uint8_t(N));
    Bytes.insert(Bytes.end(), Record.begin(), Record.end());
  }
  return Bytes;
}

void FakeIndexStore::setIndex(std::vector<uint8_t> NewBytes) {
  std::lock_guard<std::mutex> Guard(Lock);
  Bytes = std::move(NewBytes);
}

void FakeIndexStore::appendIndex(const std::vector<uint8_t> &More) {
  std::lock_guard<std::mutex> Guard(Lock);
  Bytes.insert(Bytes.end(), More.begin(), More.end());
}

void FakeIndexStore::setTotals(const TapeTotals &Totals) {
  std::lock_guard<std::mutex> Guard(Lock);
  Totals_ = Totals;
}

int FakeIndexStore::opens() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return Opens;
}

int FakeIndexStore::openNow() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return int(Handles.size());
}

int FakeIndexStore::reads() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return Reads;
}

int FakeIndexStore::seeks() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return Seeks;
}

std::vector<uint64_t> FakeIndexStore::recordReads() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return RecordReads;
}

void FakeIndexStore::clearCounts() {
  std::lock_guard<std::mutex> Guard(Lock);
  Opens = Reads = Seeks = 0;
  RecordReads.clear();
}

bool FakeIndexStore::serverOf(DWORD, uint16_t &Server) {
  std::lock_guard<std::mutex> Guard(Lock);
  Server = FailServer ? 0 : Server_;
  return !FailServer;
}

bool FakeIndexStore::tapeTotals(DWORD, TapeTotals &Out) {
  std::lock_guard<std::mutex> Guard(Lock);
  if (FailTotals)
    return false;
  Out = Totals_;
  return true;
}

IIndexStore::Handle FakeIndexStore::open(DWORD) {
  std::lock_guard<std::mutex> Guard(Lock);
  ++Opens;
  if (OpenFailures > 0) {
    --OpenFailures;
    return nullptr;
  }
  // Numbering starts at 1, so a successful open never returns a handle that reads as null.
  const int Id = NextHandle++;
  Handles[Id] = 0;
  return reinterpret_cast<Handle>(intptr_t(Id));
}

bool FakeIndexStore::seek(Handle Tape, uint64_t Offset) {
  std::lock_guard<std::mutex> Guard(Lock);
  ++Seeks;
  auto It = Handles.find(int(reinterpret_cast<intptr_t>(Tape)));
  if (It == Handles.end() || SeekFailures > 0) {
    // A seek on an unknown handle also uses up a pending failure; the max keeps the count from
    // going below 0.
    SeekFailures = std::max(0, SeekFailures - 1);
    return false;
  }
  // Seeking exactly to the end is allowed, and the next read then gets 0 bytes. Beyond the end the
  // handle keeps its old offset.
  if (Offset > Bytes.size())
    return false;
  It->second = Offset;
  return true;
}

ReadResult FakeIndexStore::read(Handle Tape, uint8_t *Buffer, size_t Count, size_t &Got) {
  std::lock_guard<std::mutex> Guard(Lock);
  ++Reads;
  Got = 0;
  auto It = Handles.find(int(reinterpret_cast<intptr_t>(Tape)));
  if (It == Handles.end() || ReadFailures > 0) {
    ReadFailures = std::max(0, ReadFailures - 1);
    return ReadResult::Failed;
  }
  uint64_t &At = It->second;
  // Logs the record the offset lies in: 14768 gives (14768 - 328) / 7220 = 2. A batch read adds
  // just its first record, and a failed read has already returned.
  if (At >= kFakeHeader && Count >= kFakeRecord)
    RecordReads.push_back((At - kFakeHeader) / kFakeRecord);
  // The offset can lie past the end when setIndex has put in shorter data; the check keeps the
  // subtraction from wrapping.
  const size_t Available = At < Bytes.size() ? size_t(Bytes.size() - At) : 0;
  Got = std::min(Count, Available);
  if (Got > 0)
    std::memcpy(Buffer, Bytes.data() + At, Got);
  // Moves on by what arrived, so after a short read the same handle continues with bytes appended
  // later.
  At += Got;
  return Got == Count ? ReadResult::Ok : ReadResult::EndOfData;
}

void FakeIndexStore::close(Handle Tape) {
  std::lock_guard<std::mutex> Guard(Lock);
  Handles.erase(int(reinterpret_cast<intptr_t>(Tape)));
}

} // namespace tvdeck::filmroll::test
