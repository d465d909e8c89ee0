// Index data in memory, behind the film roll's store interface, with the
// faults the database can show: opens, seeks and reads that fail, data that
// ends before the header says, data that grows between reads. Safe to use
// from the test thread and the thumbnail loader thread at once.
#pragma once

#include "tvdeck/filmroll/index_store.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace tvdeck::filmroll::test {

// ---- Index data written by hand from the layout ---------------------------------

// A 328-byte header whose record count (at 28) is Count; the other count
// fields hold Decoy, so a reader of the wrong field shows.
std::vector<uint8_t> indexHeader(uint32_t Count, uint32_t Decoy = 0xDEAD);
// One 7220-byte record: audio kind at 6, the position's low word at 8 and
// high bits at 12, the thumbnail bytes at 20 all PictureByte.
std::vector<uint8_t> indexRecord(uint64_t Position, uint8_t AudioKind, uint8_t PictureByte);
// A header for Count records and the records, record n at Step x n bytes
// with audio kind 0 and picture byte n & 0xFF.
std::vector<uint8_t> indexData(uint32_t Count, int64_t Step);

class FakeIndexStore : public IIndexStore {
public:
  // ---- What the store holds (set by the test) -------------------------------
  void setIndex(std::vector<uint8_t> Bytes);
  void appendIndex(const std::vector<uint8_t> &Bytes);
  void setTotals(const TapeTotals &Totals);
  void setServer(uint16_t Server) { Server_ = Server; }
  void failServer(bool Fail) { FailServer = Fail; }
  void failTotals(bool Fail) { FailTotals = Fail; }
  // The next N opens, seeks or reads fail.
  void failOpens(int N) { OpenFailures = N; }
  void failSeeks(int N) { SeekFailures = N; }
  void failReads(int N) { ReadFailures = N; }

  // ---- What happened ---------------------------------------------------------
  int opens() const;
  int openNow() const;
  int reads() const;
  int seeks() const;
  // Every record-sized read's first record number, in order (reads of a
  // header excluded).
  std::vector<uint64_t> recordReads() const;
  void clearCounts();

  // ---- The interface ---------------------------------------------------------
  bool serverOf(DWORD TapeID, uint16_t &Server) override;
  bool tapeTotals(DWORD TapeID, TapeTotals &Out) override;
  Handle open(DWORD TapeID) override;
  bool seek(Handle Tape, uint64_t Offset) override;
  ReadResult read(Handle Tape, uint8_t *Buffer, size_t Count, size_t &Got) override;
  void close(Handle Tape) override;

private:
  mutable std::mutex Lock;
  std::vector<uint8_t> Bytes;
  TapeTotals Totals_;
  uint16_t Server_ = 0;
  bool FailServer = false, FailTotals = false;
  int OpenFailures = 0, SeekFailures = 0, ReadFailures = 0;
  int Opens = 0, Reads = 0, Seeks = 0;
  std::vector<uint64_t> RecordReads;
  // Each open handle's file position.
  std::map<int, uint64_t> Handles;
  int NextHandle = 1;
};

} // namespace tvdeck::filmroll::test
