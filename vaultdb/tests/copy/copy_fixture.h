// The tape fixture (database at C:\DB, folder 1 there) with two more
// recording folders, each with a cabinet: C:\Second on the same drive and
// D:\Rec on another drive; and helpers that make recorded tapes and read
// their data back.
#pragma once

#include "tapes/tape_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace vaultdb::test {

// A tape's data as read back through the tape functions.
struct TapeData {
  std::string Movie;
  std::string Index;
  bool operator==(const TapeData &Other) const { return Movie == Other.Movie && Index == Other.Index; }
};
// Sizes and the first differing byte are what a failure needs to show.
void PrintTo(const TapeData &Data, std::ostream *Out);

class CopyTest : public TapeTest {
protected:
  void SetUp() override;

  // A recorded movie tape in CabinetID (0: folder 1's default cabinet) with
  // MovieBytes of pattern data and an index of IndexBytes (at least the
  // 328-byte header).
  DWORD recordedTape(const char *Name, uint64_t MovieBytes, uint64_t IndexBytes = 1000, DWORD CabinetID = 0);
  // A list tape whose list data names Movies (8-byte entries, kind 1) and
  // that refers to each once.
  DWORD listTape(const char *Name, const std::vector<DWORD> &Movies, uint16_t Kind = 1, DWORD CabinetID = 0);
  // The list data of a list tape.
  std::string listData(DWORD TapeID);
  // The tape IDs in a list data's 8-byte entries.
  static std::vector<DWORD> listEntries(const std::string &Data);
  TapeData readData(DWORD TapeID);
  // The tapes whose name is Name, in ID order.
  std::vector<DWORD> tapesNamed(const std::string &Name);
  // Files of a suite directory, by name.
  std::vector<std::string> filesIn(const std::string &Directory);
  std::string uidOf(DWORD TapeID) { return record(TapeID).UID; }
  // The ID the next tape of a folder gets in its capsule list, and the data
  // file path it will have there.
  std::string nextDataPath(DWORD FolderID, const char *Extension);
  // Defines drive Letter (a folder of the machine root) with a capacity.
  void defineDrive(char Letter, uint64_t Capacity);

  DWORD SecondFolder = 0, SecondCabinet = 0; // C:\Second
  DWORD OtherFolder = 0, OtherCabinet = 0;   // D:\Rec
  DWORD HomeCabinet = 0;                     // folder 1's default cabinet
};

} // namespace vaultdb::test
