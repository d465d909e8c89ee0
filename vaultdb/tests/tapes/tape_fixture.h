// A database on the platform's own files (tables and data files on drive C:
// of a fresh machine root, database root C:\DB, folder 1 there), one
// registered stand-in client window, and the clock standing still at
// 2003-08-04 09:05:07 UTC until a test moves it.
#pragma once

#include "support/fake_windows.h"
#include "support/temp_root.h"

#include "vaultdb/tapes/tape_record.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vaultdb::test {

class TapeTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the clock on by whole seconds.
  void advance(int Seconds);
  // A new tape in the default cabinet; its ID (0 after a failure).
  DWORD createTape(const char *Name, DWORD Type = 0);
  // The host path of a file given by its suite path on C:.
  std::string hostPath(const std::string &SuitePath) const;
  // The suite path of the tape's data file with this extension.
  std::string dataPath(DWORD TapeID, const char *Extension);
  TapeFields record(DWORD TapeID);
  void setRecord(DWORD TapeID, void (*Change)(TapeFields &));
  // The notice codes posted to the client window, in order.
  std::vector<DWORD> noticesPosted();
  // Writes Count pattern bytes starting at pattern offset From.
  DWORD writeMovie(TapeInfo *Tape, uint64_t Count, uint64_t From = 0, ULONGLONG *Written = nullptr);

  TempRoot Root;
  FakeWindows Windows;
  HWND Me = nullptr;
  int64_t Clock = 0;
};

// The byte at offset N of the test pattern.
inline uint8_t patternByte(uint64_t N) { return uint8_t((N * 131 + (N >> 9)) & 0xFF); }

} // namespace vaultdb::test
