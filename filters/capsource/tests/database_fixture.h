// A recordings database in a temporary machine root (database at C:\DB, the
// suite's texts and quality tables from the build) with one registered
// client window: capsules are stored with KavoWriteMovieData and read back
// through the capsule source over the database's own tape functions.
#pragma once

#include "filters/capsource/capsource_filter.h"

#include "platform/kernel/testing/temp_root.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <vector>

namespace capsource::test {

class CapsuleDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new movie tape opened for writing; null after a failure.
  TapeInfo *createForWriting(DWORD *TapeID);
  // Writes Data to a tape opened for writing.
  void write(TapeInfo *Writer, const std::vector<uint8_t> &Data);
  // A finished capsule holding Data; its tape ID.
  DWORD storeCapsule(const std::vector<uint8_t> &Data);
  // A capsule source over the database, held by the test (released at the end).
  CapsourceFilter *makeSource();
  DWORD windowValue() const { return DWORD(reinterpret_cast<uintptr_t>(Window)); }

  tavisk::kernel::test::TempRoot Root{"capsource-db"};
  HWND Window = nullptr;
  std::vector<IBaseFilter *> Held;
};

}  // namespace capsource::test
