// Global memory blocks (fixed and moveable handles, lock counts, and the
// refusal of handles that are not blocks of this process) and power requests.
#include "platform/kernel/kernel.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(GlobalMemory, FixedBlockHandleIsItsAddress) {
  // GPTR asks for a fixed, zero-filled block, which is why the handle can be read as a pointer and
  // each byte is expected to be zero.
  HGLOBAL Block = GlobalAlloc(GPTR, 16);
  ASSERT_NE(Block, nullptr);
  EXPECT_EQ(GlobalLock(Block), Block);
  EXPECT_EQ(GlobalSize(Block), 16u);
  const auto *Bytes = static_cast<const unsigned char *>(Block);
  for (int I = 0; I < 16; ++I)
    EXPECT_EQ(Bytes[I], 0) << I;
  // A fixed block has no lock count.
  EXPECT_FALSE(GlobalUnlock(Block));
  EXPECT_EQ(GlobalHandle(Block), Block);
  EXPECT_EQ(GlobalFree(Block), nullptr);
}

TEST(GlobalMemory, MoveableBlockCountsLocks) {
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_NE(Block, nullptr);
  void *First = GlobalLock(Block);
  ASSERT_NE(First, nullptr);
  // A moveable handle is not an address: GlobalLock gives the pointer, and GlobalHandle leads back
  // from it.
  EXPECT_NE(First, Block);
  std::memcpy(First, "\x01\x02\x03\x04", 4);
  EXPECT_EQ(GlobalLock(Block), First);
  EXPECT_EQ(GlobalHandle(First), Block);
  // Two locks are held, so this takes the count from 2 to 1 and reports that the block is still
  // locked.
  EXPECT_TRUE(GlobalUnlock(Block));
  // The marker shows that the next unlock, from 1 to 0, writes ERROR_SUCCESS itself. Both that
  // unlock and a surplus one return FALSE, so only the last error separates them.
  SetLastError(12345);
  EXPECT_FALSE(GlobalUnlock(Block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(GlobalUnlock(Block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalSize(Block), 4u);
  EXPECT_EQ(GlobalFree(Block), nullptr);
}

TEST(GlobalMemory, HandlesThatAreNotBlocksAreRefused) {
  HGLOBAL Block = GlobalAlloc(GHND, 0);
  ASSERT_NE(Block, nullptr);
  // Size zero still gives a real handle, so a GlobalSize of 0 alone does not mean failure.
  EXPECT_EQ(GlobalSize(Block), 0u);
  ASSERT_EQ(GlobalFree(Block), nullptr);

  int Local = 0;
  // A freed handle, the address of a local variable and a number that was never handed out.
  HGLOBAL Strangers[] = {Block, &Local, reinterpret_cast<HGLOBAL>(0x10003)};
  for (HGLOBAL H : Strangers) {
    EXPECT_EQ(GlobalLock(H), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalSize(H), 0u);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(H), H);
  }
  EXPECT_EQ(GlobalAlloc(0x80000000u, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace

namespace {

TEST(PowerRequests, AreRecordedAndKeepTheThreadState) {
  // Empties the record first, because the count and indexes below assume it starts at zero.
  tavisk::kernel::takePowerRequests();
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
  EXPECT_EQ(SetThreadExecutionState(ES_DISPLAY_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  // The display request had no ES_CONTINUOUS, so it did not replace the lasting state, which is
  // returned here unchanged.
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(SetThreadExecutionState(0x100), 0u);
  EXPECT_TRUE(SetSystemPowerState(TRUE, FALSE));
  std::vector<tavisk::kernel::PowerRequest> R = tavisk::kernel::takePowerRequests();
  // Three accepted thread states and one system power call; the refused 0x100 leaves no entry.
  ASSERT_EQ(R.size(), 4u);
  EXPECT_EQ(R[1].Flags, ES_DISPLAY_REQUIRED);
  EXPECT_EQ(R[3].What, tavisk::kernel::PowerRequest::SystemPowerState);
  EXPECT_TRUE(R[3].Suspend);
  EXPECT_FALSE(R[3].Force);
}

} // namespace
