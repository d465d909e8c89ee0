// The wrappers over the platform's objects, and the GUID text of tape UIDs.
#include "support/temp_root.h"

#include "vaultdb/core/guid_text.h"
#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <string>

using namespace vaultdb::test;

namespace {

class KavoObjects : public ::testing::Test {
protected:
  TempRoot Root;
};

// Counts what reaches the object behind a single lock.
class CountingSync : public CKavoSyncObject {
public:
  // Counts the attempt even when Grant refuses it, so Locks tells how often the object was asked,
  // not how often it was taken.
  BOOL Lock(DWORD) override {
    ++Locks;
    return Grant;
  }
  BOOL Unlock() override {
    ++Unlocks;
    return TRUE;
  }
  int Locks = 0, Unlocks = 0;
  BOOL Grant = TRUE;
};

TEST_F(KavoObjects, SingleLockTakesOnceAndReleasesOnce) {
  CountingSync Sync;
  {
    // Starts at the opposite of the expected outcome, here and in the second block, so the check
    // passes only if the constructor writes the result.
    BOOL Result = FALSE;
    CKavoSingleLock Lock(&Sync, 100, &Result);
    EXPECT_TRUE(Result);
    EXPECT_TRUE(Lock.Lock(100)); // already locked: nothing more is taken
    EXPECT_TRUE(Lock.Unlock());
    EXPECT_TRUE(Lock.Unlock()); // not locked: nothing more is released
    EXPECT_TRUE(Lock.Lock(100));
  }
  // The constructor and the last Lock reach the object, which makes two locks. The first Unlock
  // and the destructor make two unlocks; the repeated calls in between add nothing.
  EXPECT_EQ(Sync.Locks, 2);
  EXPECT_EQ(Sync.Unlocks, 2);
  Sync.Grant = FALSE;
  {
    BOOL Result = TRUE;
    CKavoSingleLock Lock(&Sync, 100, &Result);
    EXPECT_FALSE(Result);
  }
  EXPECT_EQ(Sync.Unlocks, 2); // a lock that was not taken is not released
}

TEST_F(KavoObjects, MutexAndEventWrappers) {
  CKavoSecurityAttributes Everyone(0x1F0001);
  ASSERT_TRUE(Everyone.IsValid());
  CKavoMutex Mutex;
  EXPECT_EQ(Mutex.Lock(0), 0); // no mutex held yet
  ASSERT_TRUE(Mutex.Create(FALSE, "Global\\VaultdbWrapperTest", Everyone.Get()));
  EXPECT_FALSE(Mutex.AlreadyExisted());
  // Opening the same name while the first wrapper still holds its handle yields the existing
  // mutex, which AlreadyExisted reports.
  CKavoMutex Same;
  ASSERT_TRUE(Same.Create(FALSE, "Global\\VaultdbWrapperTest", nullptr));
  EXPECT_TRUE(Same.AlreadyExisted());
  EXPECT_TRUE(Mutex.Lock(0));
  EXPECT_TRUE(Mutex.Unlock());

  // The event begins unsignalled, so a wait of zero times out at once. Set lets the next wait
  // succeed, and Reset brings back the timeout.
  CKavoEvent Event(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(Event.Wait(0), DWORD(WAIT_TIMEOUT));
  EXPECT_TRUE(Event.Set());
  EXPECT_EQ(Event.Wait(0), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(Event.Reset());
  EXPECT_EQ(Event.Wait(0), DWORD(WAIT_TIMEOUT));
}

TEST_F(KavoObjects, GuidTextIsThirtySixLowerCaseCharacters) {
  // 36 characters and the terminating null.
  char A[37], B[37];
  ASSERT_EQ(_KavoNewGuidText(nullptr, A), 0u);
  ASSERT_EQ(_KavoNewGuidText(nullptr, B), 0u);
  std::string Text = A;
  ASSERT_EQ(Text.size(), 36u);
  for (size_t I = 0; I < Text.size(); ++I) {
    // The groups have 8, 4, 4, 4 and 12 digits, so the hyphens fall at 8, 13, 18 and 23.
    if (I == 8 || I == 13 || I == 18 || I == 23)
      EXPECT_EQ(Text[I], '-') << Text;
    else
      EXPECT_NE(std::string("0123456789abcdef").find(Text[I]), std::string::npos) << Text;
  }
  EXPECT_NE(Text, std::string(B));
  EXPECT_EQ(_KavoNewGuidText(nullptr, nullptr), uint32_t(KAVO_E_MISSING));
}

// Each block closes its file before the next mode opens the same path, so the steps depend on what
// the earlier ones left on disk and must keep their order.
TEST_F(KavoObjects, PlatformStoreOpensTablesInEachMode) {
  using namespace vaultdb;
  TableStore &Store = tableStore();
  ASSERT_TRUE(Store.createDirectory("C:\\Modes") || Store.isDirectory("C:\\Modes"));
  const std::string Path = "C:\\Modes\\Table.TRN";
  EXPECT_EQ(Store.open(Path, OpenRead), nullptr);     // open existing: there is none
  EXPECT_EQ(Store.open(Path, OpenReadWrite), nullptr);
  {
    std::unique_ptr<TableFile> File = Store.open(Path, OpenOrCreate);
    ASSERT_NE(File, nullptr);
    // Writing four bytes at offset 4 of an empty file extends it over the gap, hence the size of
    // 8.
    ASSERT_TRUE(File->write(4, "abcd", 4));
    uint64_t Size = 0;
    ASSERT_TRUE(File->size(Size));
    EXPECT_EQ(Size, 8u);
  }
  {
    std::unique_ptr<TableFile> File = Store.open(Path, OpenRead);
    ASSERT_NE(File, nullptr);
    char Bytes[4];
    EXPECT_TRUE(File->readExact(4, Bytes, 4));
    EXPECT_EQ(std::string(Bytes, 4), "abcd");
    // Starts at 99 to show that read() sets the count itself. Reading at the end succeeds with
    // zero bytes; it is not a failure.
    uint32_t Got = 99;
    EXPECT_TRUE(File->read(8, Bytes, 4, Got));
    EXPECT_EQ(Got, 0u); // at the end
    EXPECT_FALSE(File->write(0, "x", 1)); // opened for reading
  }
  {
    std::unique_ptr<TableFile> File = Store.open(Path, CreateWrite); // truncates
    ASSERT_NE(File, nullptr);
    // Starts at 1 so that the 0 below must come from size(); the file held 8 bytes before this
    // open.
    uint64_t Size = 1;
    ASSERT_TRUE(File->size(Size));
    EXPECT_EQ(Size, 0u);
  }
  EXPECT_EQ(Store.open(Path, 11), nullptr); // no such mode
  EXPECT_TRUE(Store.rename(Path, "C:\\Modes\\Table.OLD"));
  EXPECT_FALSE(Store.exists(Path));
  EXPECT_TRUE(Store.remove("C:\\Modes\\Table.OLD"));
}

} // namespace
