// A database in a fresh machine root, on the platform's own files, with one
// client window (a stand-in whose posts are recorded) and removable drives
// whose medium is whatever host folder the test puts behind the letter.
#pragma once

#include "support/fake_windows.h"
#include "support/temp_root.h"

#include "vaultdb/core/window_calls.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <string>

namespace vaultdb::test {

class ExtMediaTest : public ::testing::Test {
protected:
  void SetUp() override;

  // A new empty host folder under the root, to serve as a medium.
  std::string newMedium(const std::string &Name);
  // Puts Medium (a host folder) behind Letter, as a drive of Type; Capacity
  // caps its size (0: none).
  void insert(char Letter, const std::string &Medium, UINT Type = DRIVE_REMOVABLE, uint64_t Capacity = 0);
  // The number of notices Code this client received, and their values.
  int notices(DWORD Code);
  std::vector<DWORD> noticeValues(DWORD Code);
  // A copy of the shared entry of Letter.
  ExtMediaTableInfo entry(char Letter);
  // Writes Bytes into a file given by its suite path.
  static void writeFile(const std::string &Path, const std::string &Bytes);
  static bool readFile(const std::string &Path, std::string &Bytes);
  static bool exists(const std::string &Path);

  TempRoot Root;
  FakeWindows Windows;
  HWND Me = windowFromId(10);
};

} // namespace vaultdb::test
