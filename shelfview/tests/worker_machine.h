// A library machine for the copy and export workers: capsules with movie
// and index data, attributes and a chosen quality made through the
// database's own calls; a database in front of the workers that fails a
// read or a write on a chosen call; a progress that records what the
// worker showed and cancels when the test says; a drive of a chosen size.
#pragma once

#include "library_machine.h"

#include "shelfview/lib/capsule_workers.h"
#include "shelfview/lib/worker_rules.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace shelfview::test {

using WorkerBytes = std::vector<uint8_t>;

// Fails the Nth call (from 1) of a kind with a code.
class FaultyWorkerDb : public WorkerDb {
public:
  enum Call { MovieRead, IndexRead, MovieWrite, IndexWrite, CallKinds };
  void failAt(Call Kind, int Nth, DWORD Code) { Faults[Kind] = {Nth, Code}; }
  int calls(Call Kind) const { return Counts[Kind]; }

  DWORD ReadMovieData(HWND W, BYTE *B, DWORD N, ULONGLONG *Read, TapeInfo *T) override {
    if (const DWORD Code = fault(MovieRead)) {
      *Read = 0;
      return Code;
    }
    return WorkerDb::ReadMovieData(W, B, N, Read, T);
  }
  DWORD ReadIndexInfoData(HWND W, BYTE *B, DWORD N, ULONGLONG *Read, TapeInfo *T) override {
    if (const DWORD Code = fault(IndexRead)) {
      *Read = 0;
      return Code;
    }
    return WorkerDb::ReadIndexInfoData(W, B, N, Read, T);
  }
  DWORD WriteMovieData(HWND W, const BYTE *B, DWORD N, ULONGLONG *Written, TapeInfo *T) override {
    if (const DWORD Code = fault(MovieWrite)) {
      *Written = 0;
      return Code;
    }
    return WorkerDb::WriteMovieData(W, B, N, Written, T);
  }
  DWORD WriteIndexInfoData(HWND W, const BYTE *B, DWORD N, ULONGLONG *Written, TapeInfo *T) override {
    if (const DWORD Code = fault(IndexWrite)) {
      *Written = 0;
      return Code;
    }
    return WorkerDb::WriteIndexInfoData(W, B, N, Written, T);
  }

private:
  DWORD fault(Call Kind) {
    ++Counts[Kind];
    auto Found = Faults.find(Kind);
    return Found != Faults.end() && Found->second.first == Counts[Kind] ? Found->second.second : 0;
  }
  std::map<int, std::pair<int, DWORD>> Faults;
  int Counts[CallKinds] = {};
};

// What a worker showed on its progress.
struct ProgressLog {
  std::vector<UINT> Captions;
  std::vector<int> Positions;
  std::vector<int64_t> Remaining;
  bool Paused = false;
  int CancelAtPosition = -1; // cancel as the Nth position (from 1) is shown
};

class WorkerMachine : public LibraryMachine {
protected:
  void SetUp() override;
  void TearDown() override;

  // A movie capsule of Quality in Cabinet with the given data, channel 5,
  // a caption, a memo, a recording date and a length; the layer's index
  // knows it.
  DWORD makeCapsule(const std::string &Name, const WorkerBytes &Movie, const WorkerBytes &Index, DWORD Quality,
                    DWORD Cabinet = 1, uint32_t LengthMs = 61000);
  // The capsule's movie or index data as the database reads it back.
  WorkerBytes movieOf(DWORD Tape);
  WorkerBytes indexOf(DWORD Tape);
public:
  // Bytes of a pattern; an index: a 328-byte header and Records records.
  static WorkerBytes pattern(size_t Size, uint8_t Seed);
  static WorkerBytes indexData(int Records);

protected:
  // A quality of the model of the MPEG kind (1 or 2); -1 when none.
  static int qualityOfKind(int Kind);
  static WorkerBytes fileBytes(const std::string &Host);

  // Drive E: at <root>/drive-e with a capacity (0: none).
  std::string defineDriveE(uint64_t Capacity, UINT Type = DRIVE_FIXED);
  // A removable library on drive E: labelled Label, mounted; its cabinet ID.
  DWORD mountLibraryE(const std::string &Label, uint64_t Capacity);

  FaultyWorkerDb Faulty;
  ProgressLog Log;
  std::unique_ptr<CCapsuleWorkers> Workers;
};

} // namespace shelfview::test
