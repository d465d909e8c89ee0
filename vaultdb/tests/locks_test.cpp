// The numbered table locks on the platform's named mutexes.
#include "support/temp_root.h"

#include "vaultdb/core/platform.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// Only index 0 looks at the client type: type 11 waits 5 seconds there, the other types tested 60.
// Indices 1, 2, 3, 7 and 8 wait 15 seconds whoever asks, and the rest get 0 because no mutex
// stands behind them.
TEST(TableLocks, WaitsByIndexAndClientType) {
  struct Case {
    DWORD Index, ClientType, Wait;
  } Cases[] = {
      {0, 0, 60000}, {0, 4, 60000}, {0, 11, 5000}, {0, 12, 60000}, {1, 0xFFFF, 15000}, {2, 0xFFFF, 15000},
      {3, 0xFFFF, 15000}, {7, 0xFFFF, 15000}, {8, 0xFFFF, 15000}, {1, 11, 15000},
      {4, 0xFFFF, 0}, {5, 0xFFFF, 0}, {6, 0xFFFF, 0}, {9, 0xFFFF, 0}, {1000, 0xFFFF, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(tableLockWait(C.Index, C.ClientType), C.Wait) << C.Index << "/" << C.ClientType;
}

// Holds a named mutex on a thread of its own, as another process would.
class Holder {
public:
  // A Win32 mutex belongs to a thread, and its owner can take it again without waiting, so the
  // holder needs its own thread for the test to meet a busy lock. The constructor returns only
  // once the mutex is held.
  explicit Holder(const char *Name, bool Abandon = false) {
    Thread = std::thread([=, this] {
      HANDLE Mutex = CreateMutex(nullptr, FALSE, Name);
      WaitForSingleObject(Mutex, INFINITE);
      Taken.store(true);
      if (!Abandon)
        while (!Stop.load())
          Sleep(5);
      if (!Abandon)
        ReleaseMutex(Mutex);
      CloseHandle(Mutex);
    });
    while (!Taken.load())
      Sleep(1);
    // The thread must have ended while still owning the mutex before the test asks for it; that is
    // what makes the mutex abandoned.
    if (Abandon)
      Thread.join();
  }
  ~Holder() {
    Stop.store(true);
    if (Thread.joinable())
      Thread.join();
  }

private:
  // The thread is started in the constructor's body, when both flags are already initialised.
  // Starting it from the initialiser list would let it run before them, as it is declared first.
  std::thread Thread;
  std::atomic<bool> Taken{false}, Stop{false};
};

class TableLockWaits : public ::testing::Test {
protected:
  TempRoot Root;
};

TEST_F(TableLockWaits, IndicesWithoutAMutexTakeNothing) {
  // Before the set-up made the mutexes, a real index cannot be taken.
  EXPECT_EQ(_KavoLockTable(nullptr, LockTape, AnyClientType), uint32_t(KAVO_E_LOCK_TIMEOUT));
  ASSERT_TRUE(createTableLocks());
  for (DWORD Index : {4u, 5u, 6u, 9u, 100u}) {
    EXPECT_EQ(_KavoLockTable(nullptr, Index, AnyClientType), 0u) << Index;
    EXPECT_EQ(_KavoUnlockTable(nullptr, Index), 0u) << Index;
  }
  EXPECT_EQ(_KavoLockTable(nullptr, LockTape, AnyClientType), 0u);
  EXPECT_EQ(_KavoUnlockTable(nullptr, LockTape), 0u);
  EXPECT_EQ(_KavoUnlockTable(nullptr, LockTape), 0u); // not held: no effect, no report
}

TEST_F(TableLockWaits, BusyTableLockTimesOutAfterFifteenSeconds) {
  // The mutexes must exist first: a missing one gives the same timeout code, and the test would
  // then not show that the lock was busy.
  ASSERT_TRUE(createTableLocks());
  Holder Busy("Global\\VAULTDBTape");
  auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(_KavoLockTable(nullptr, LockTape, AnyClientType), uint32_t(KAVO_E_LOCK_TIMEOUT));
  auto Waited = std::chrono::steady_clock::now() - Start;
  // The bound lies half a second under the nominal 15 to allow for timer inaccuracy.
  EXPECT_GE(Waited, std::chrono::milliseconds(14500));
  // Other tables are free meanwhile.
  EXPECT_EQ(_KavoLockTable(nullptr, LockFolder, AnyClientType), 0u);
  _KavoUnlockTable(nullptr, LockFolder);
}

TEST_F(TableLockWaits, BusySetUpGivesType11ItsAnswerAfterFiveSeconds) {
  // The table locks are not created here; the holder makes the set-up mutex itself by opening it
  // under its name.
  Holder Busy("Global\\VAULTDBInitialize");
  HWND Window = reinterpret_cast<HWND>(uintptr_t(40));
  auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(KavoDBInitialize(Window, 11), uint32_t(KAVO_E_SETUP_LOCK_TIMEOUT));
  auto Waited = std::chrono::steady_clock::now() - Start;
  EXPECT_GE(Waited, std::chrono::milliseconds(4500));
  EXPECT_LT(Waited, std::chrono::milliseconds(14000)); // not the 60-second wait of other types
}

TEST_F(TableLockWaits, AMutexLeftByADeadOwnerIsTaken) {
  ASSERT_TRUE(createTableLocks());
  Holder Gone("Global\\VAULTDBDrive", /*Abandon=*/true);
  EXPECT_EQ(_KavoLockTable(nullptr, LockDrive, AnyClientType), 0u);
  EXPECT_EQ(_KavoUnlockTable(nullptr, LockDrive), 0u);
}

TEST_F(TableLockWaits, NamedMutexUseReleasesAtTheEndOfItsScope) {
  {
    NamedMutexUse Client(ClientMutexName);
    ASSERT_EQ(Client.Result(), 0u);
  }
  // The second use runs on another thread because this one could take the mutex again even if it
  // had never been released. Result starts at 1, so a value that was never stored fails the check.
  std::atomic<DWORD> Result{1};
  std::thread Other([&] {
    NamedMutexUse Client(ClientMutexName);
    Result.store(Client.Result());
  });
  Other.join();
  EXPECT_EQ(Result.load(), 0u);
}

} // namespace
