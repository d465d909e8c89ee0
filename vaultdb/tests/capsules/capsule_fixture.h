// A database made by KavoDBInitialize in an in-memory store (folder 1 at
// C:\DB, its capsule list made by the set-up), with helpers to register
// tapes and look at the capsule list and record files as bytes.
#pragma once

#include "support/table_fixture.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_table.h"

#include <string>

namespace vaultdb::test {

inline constexpr const char *Folder1ListPath = "C:\\DB\\VAULTDB\\VAULTDBVideoCapsuleList.SVD";
inline constexpr const char *TapeTablePath = "C:\\DB\\VAULTDB\\VAULTDBVideoCapsule.TRN";

class CapsuleTest : public TableTest {
protected:
  void SetUp() override;
  std::string &file(const std::string &Path) { return Store.Files[Path]; }
  // Registers a tape in the default cabinet; the new ID, or 0 after a
  // failure (the code in LastResult).
  DWORD registerTape(const char *Name, DWORD Type, DWORD CabinetID = 1);
  // Adds folder D:\Other with a cabinet; the cabinet's central ID.
  DWORD addOtherFolder();
  // The bytes of capsule ID's record in a list file.
  std::string listRecord(const std::string &ListPath, uint32_t CapsuleID);
  TapeFields tape(DWORD TapeID);

  HWND Me = windowFromId(10);
  DWORD LastResult = 0;
};

// Sets a string value of the suite's key under Root; null deletes it.
void setSuiteValue(HKEY Root, const char *Name, const char *Value);

} // namespace vaultdb::test
