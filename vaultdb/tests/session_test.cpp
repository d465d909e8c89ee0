// KavoDBInitialize and KavoDBClose around the client registration, on an
// in-memory store with stand-in windows.
#include "support/fake_windows.h"
#include "support/memory_store.h"
#include "support/temp_root.h"

#include "vaultdb/core/client_format.h"
#include "vaultdb/core/client_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// Each test gets its own store and windows, and checks the result by decoding the client table
// file the calls leave in the store.
class Session : public ::testing::Test {
protected:
  // Paths and the client list can outlast a test within the process. A root kept from an earlier
  // test would defeat the registry test, which expects a different one.
  void SetUp() override {
    resetDbPathsForTests();
    _KavoClearClientList();
  }
  // Decodes the records that follow the header. A missing file and one shorter than the header
  // both give an empty list; the size check also keeps substr from throwing.
  std::vector<KavoClientRecord> records(const std::string &Path) {
    auto Found = Store.Files.find(Path);
    if (Found == Store.Files.end() || Found->second.size() < ClientHeaderSize)
      return {};
    return decodeClientRecords(std::string_view(Found->second).substr(ClientHeaderSize));
  }
  // Window IDs in the order of the table, which the tests compare as well. An empty result does
  // not tell a missing table from one without records.
  std::vector<uint32_t> registered(const std::string &Path = DefaultTable) {
    std::vector<uint32_t> Ids;
    for (const KavoClientRecord &R : records(Path))
      Ids.push_back(R.ClientWindow);
    return Ids;
  }
  HWND window(uint32_t Id) {
    Windows[Id] = FakeWindow{};
    return windowFromId(Id);
  }

  static constexpr const char *DefaultTable = "D:\\Vidmora V5\\VAULTDB\\VAULTDBClient.TRN";
  TempRoot Root;
  MemoryStore Store;
  // Declared after Store, so it is destroyed first and its pointer never outlives the store.
  ScopedStore UseStore{&Store};
  FakeWindows Windows;
};

TEST_F(Session, ClientsJoinAndLeaveWithNotices) {
  ASSERT_EQ(KavoDBInitialize(window(10), KAVO_CLIENT_EXPLORER), 0u);
  EXPECT_TRUE(Store.isDirectory("D:\\Vidmora V5")); // the default root, made when missing
  EXPECT_EQ(Windows.postsTo(10).size(), 2u);        // its own joining, as a type-0 client
  // Drops the explorer's own notices so that the counts below cover the viewer's joining alone.
  Windows.Posts.clear();
  ASSERT_EQ(KavoDBInitialize(window(20), KAVO_CLIENT_VIEWER), 0u);
  EXPECT_EQ(registered(), (std::vector<uint32_t>{10, 20}));

  // The explorer hears of the viewer joining, from a sender of type 1; the
  // viewer does not follow clients joining.
  std::vector<PostedMessage> Posts = Windows.postsTo(10);
  // Stops the test here if a post is missing, since Posts[1] is read next.
  ASSERT_EQ(Posts.size(), 2u);
  DWORD Type, Code, Value;
  KavoEvalBroadcastMessage(DWORD(Posts[1].L), &Type, &Code, &Value);
  EXPECT_EQ(Type, 1u);
  EXPECT_EQ(Code, DWORD(KAVO_BC_CLIENT_JOINED));
  EXPECT_TRUE(Windows.postsTo(20).empty());

  Windows.Posts.clear();
  ASSERT_EQ(KavoDBClose(windowFromId(20)), 0u);
  EXPECT_EQ(registered(), (std::vector<uint32_t>{10}));
  Posts = Windows.postsTo(10);
  ASSERT_EQ(Posts.size(), 2u);
  KavoEvalBroadcastMessage(DWORD(Posts[1].L), &Type, &Code, &Value);
  EXPECT_EQ(Code, DWORD(KAVO_BC_CLIENT_LEFT));
  EXPECT_EQ(Type, 0xFFFFFFFFu); // the leaving window is no longer registered when it tells

  // Closing is not repeatable: a second close is refused with the same code as a window that was
  // never registered.
  EXPECT_EQ(KavoDBClose(windowFromId(20)), uint32_t(KAVO_E_NOT_REGISTERED));
  EXPECT_EQ(KavoDBClose(windowFromId(999)), uint32_t(KAVO_E_NOT_REGISTERED));
  ASSERT_EQ(KavoDBClose(windowFromId(10)), 0u);
  EXPECT_EQ(KavoDBClose(windowFromId(10)), uint32_t(KAVO_E_NOT_REGISTERED));
  EXPECT_TRUE(registered().empty());
}

TEST_F(Session, RefusedRegistrationsReport10017) {
  ASSERT_EQ(KavoDBInitialize(window(10), KAVO_CLIENT_EXPLORER), 0u);
  HWND NoProperty = window(20);
  Windows[20].Property = 0;
  HWND WrongProperty = window(21);
  Windows[21].Property = 2;
  EXPECT_EQ(KavoDBInitialize(window(30), 13), uint32_t(KAVO_E_SETUP_FAILED));
  EXPECT_EQ(KavoDBInitialize(NoProperty, 0), uint32_t(KAVO_E_SETUP_FAILED));
  EXPECT_EQ(KavoDBInitialize(WrongProperty, 0), uint32_t(KAVO_E_SETUP_FAILED));
  EXPECT_EQ(registered(), (std::vector<uint32_t>{10}));
  EXPECT_EQ(KavoDBClose(windowFromId(30)), uint32_t(KAVO_E_NOT_REGISTERED));
}

// The table is keyed by window: the second call leaves one record, not two.
TEST_F(Session, RegisteringTheSameWindowAgainReplacesItsEntry) {
  HWND Window = window(10);
  ASSERT_EQ(KavoDBInitialize(Window, KAVO_CLIENT_TIMER_MANAGER), 0u);
  ASSERT_EQ(KavoDBInitialize(Window, KAVO_CLIENT_TIMER_MANAGER), 0u);
  std::vector<KavoClientRecord> List = records(DefaultTable);
  ASSERT_EQ(List.size(), 1u);
  EXPECT_EQ(List[0].ClientType, 4u);
}

// Death alone does not change the table; the next registration does the purge. Windows 10 and 11
// are both dead by then, but the viewer's joining removes just 10.
TEST_F(Session, ADeadClientIsPurgedByTheNextRegistration) {
  ASSERT_EQ(KavoDBInitialize(window(10), KAVO_CLIENT_EXPLORER), 0u);
  ASSERT_EQ(KavoDBInitialize(window(11), 11), 0u);
  Windows[10].Alive = false; // its process died without KavoDBClose
  Windows[11].Alive = false;
  ASSERT_EQ(KavoDBInitialize(window(20), KAVO_CLIENT_VIEWER), 0u);
  // The dead type-11 record belongs to another family and stays.
  EXPECT_EQ(registered(), (std::vector<uint32_t>{11, 20}));
}

TEST_F(Session, DatabaseRootComesFromTheRegistry) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  // sizeof counts the terminating zero that a REG_SZ value includes: 7 characters, 8 bytes.
  const char Root[] = "C:\\TvDb";
  // Value names compare without regard to case.
  ASSERT_EQ(RegSetValueEx(Key, "vaultdbpath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Root), sizeof(Root)),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  // The value has to be in place before this call, which settles where the client table is
  // written.
  ASSERT_EQ(KavoDBInitialize(window(10), KAVO_CLIENT_EXPLORER), 0u);
  EXPECT_EQ(registered("C:\\TvDb\\VAULTDB\\VAULTDBClient.TRN"), (std::vector<uint32_t>{10}));
}

} // namespace
