// A database whose client table lives in a MemoryStore and whose client
// windows are FakeWindows, in a fresh machine root (the named mutexes are
// real), with the clock standing at 2003-08-04 09:05:07 local time (UTC).
#pragma once

#include "fake_windows.h"
#include "memory_store.h"
#include "temp_root.h"

#include "vaultdb/core/client_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

namespace vaultdb::test {

class TableTest : public ::testing::Test {
protected:
  static constexpr const char *ClientTablePath = "C:\\DB\\VAULTDB\\VAULTDBClient.TRN";

  void SetUp() override;
  void TearDown() override;

  std::string &table() { return Store.Files[ClientTablePath]; }
  // Registers a fake window (made alive with the property) of Type.
  DWORD add(uint32_t Id, DWORD Type);
  std::vector<KavoClientRecord> records();
  // Moves the clock on by whole seconds (back with a negative count).
  void advance(int Seconds);

  TempRoot Root;
  MemoryStore Store;
  ScopedStore UseStore{&Store};
  FakeWindows Windows;
  int64_t Clock = 0;
};

// One line of the client table for a record registered at the fixture's time.
std::string clientLine(uint32_t Window, uint32_t Type);

} // namespace vaultdb::test
