// The clipboard within one process: the open rule, formats and their order,
// and what is refused.
#include "support/fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace tavisk::user::test;

namespace {

// Checks the rules of the clipboard inside one process: when it may be used, which formats it
// lists and in what order, and who may open it. blockOf copies bytes into a movable global block,
// which is what the tests hand to SetClipboardData between OpenClipboard and CloseClipboard. A
// successful set gives the block away; after a refused one it is still the test's to free.
HGLOBAL blockOf(const void *Bytes, size_t Size) {
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Size);
  std::memcpy(GlobalLock(Block), Bytes, Size);
  GlobalUnlock(Block);
  return Block;
}

class ClipboardTest : public ::testing::Test {
protected:
  void SetUp() override { testRoot(); }
};

TEST_F(ClipboardTest, RegisteredFormatsShareTheMessageTable) {
  const UINT Format = RegisterClipboardFormat("VidmoraCapsuleTape");
  EXPECT_GE(Format, 0xC000u);
  // The name differs only in case, so this shows both that the lookup ignores case and that
  // formats and window messages get their numbers from one table.
  EXPECT_EQ(Format, RegisterWindowMessage("vidmoracapsuletape"));
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
}

TEST_F(ClipboardTest, SetAndGetNeedTheClipboardOpen) {
  const uint32_t Id = 0x01020304;
  HGLOBAL Block = blockOf(&Id, sizeof Id);
  EXPECT_EQ(SetClipboardData(CF_TEXT, Block), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  GlobalFree(Block);
}

TEST_F(ClipboardTest, FormatsKeepTheirBytesAndOrder) {
  const UINT Tape = RegisterClipboardFormat("VidmoraCapsuleTape");
  const UINT List = RegisterClipboardFormat("VidmoraCapsuleList");
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  const uint32_t Id = 42;
  const char Text[] = "capsule 42";
  // Tape goes in before CF_TEXT although its number is far higher (at least 0xC000 against 1), so
  // the order checked below can only be the order of the set calls.
  ASSERT_NE(SetClipboardData(Tape, blockOf(&Id, sizeof Id)), nullptr);
  ASSERT_NE(SetClipboardData(CF_TEXT, blockOf(Text, sizeof Text)), nullptr);
  // A block of size zero is still a format of its own and is counted as the third.
  ASSERT_NE(SetClipboardData(List, GlobalAlloc(GMEM_MOVEABLE, 0)), nullptr);
  // The address of a local is not a global memory handle; the refused set must leave the count at
  // 3.
  int NotABlock = 0;
  EXPECT_EQ(SetClipboardData(CF_DIB, &NotABlock), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  EXPECT_EQ(CountClipboardFormats(), 3);
  std::vector<UINT> Order;
  // Zero starts the walk and each format found asks for the next. Zero also ends it, both at the
  // end of the list and on failure, so the last error checked below tells the two apart.
  for (UINT F = EnumClipboardFormats(0); F; F = EnumClipboardFormats(F))
    Order.push_back(F);
  EXPECT_EQ(Order, (std::vector<UINT>{Tape, CF_TEXT, List}));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  HANDLE Data = GetClipboardData(Tape);
  ASSERT_NE(Data, nullptr);
  ASSERT_EQ(GlobalSize(Data), 4u);
  uint32_t Read = 0;
  std::memcpy(&Read, GlobalLock(Data), 4);
  GlobalUnlock(Data);
  EXPECT_EQ(Read, 42u);
  EXPECT_EQ(GlobalSize(GetClipboardData(List)), 0u);
  // Registering a name only gives a number; without a set there is no data behind it.
  EXPECT_EQ(GetClipboardData(RegisterClipboardFormat("NeverSet")), nullptr);
  EXPECT_EQ(GetClipboardData(0xBEEF), nullptr);
  ASSERT_TRUE(CloseClipboard());

  // Asking for a format, like counting them, works with the clipboard closed.
  EXPECT_TRUE(IsClipboardFormatAvailable(Tape));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(ClipboardTest, AnotherThreadCannotOpenItMeanwhile) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  BOOL Other = TRUE;
  DWORD Error = 0;
  std::thread([&] {
    Other = OpenClipboard(nullptr);
    // The last error is kept per thread, so it has to be read in the thread whose open failed. The
    // join makes both results ready before they are checked.
    Error = GetLastError();
  }).join();
  EXPECT_FALSE(Other);
  EXPECT_EQ(Error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(CloseClipboard());
  std::thread([&] {
    Other = OpenClipboard(nullptr);
    // The thread closes what it opened, so that the clipboard is not left held by a thread that
    // has ended.
    CloseClipboard();
  }).join();
  EXPECT_TRUE(Other);
}

} // namespace
