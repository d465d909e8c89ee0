// A folder that comes back brings its list tapes back with list data that
// names its movie tapes by the IDs they have now, on the platform's own
// files (the record files are found by a directory search).
#include "support/fake_windows.h"
#include "support/temp_root.h"

#include "capsules/capsule_fixture.h"
#include "refresh/list_data_fixture.h"

#include "vaultdb/catalogue/catalogue_texts.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/reserve/reserve_file.h"
#include "vaultdb/tapes/tape_register.h"

#include "platform/kernel/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

class RestoredLists : public ::testing::TestWithParam<ListVariant> {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    resetDbPathsForTests();
    resetCatalogueTextsForTests();
    _KavoClearClientList();
    setSuiteValue(HKEY_LOCAL_MACHINE, "VAULTDBPath", "C:\\DB");
    setSuiteValue(HKEY_LOCAL_MACHINE, "INSTALLEDPATH", tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR).c_str());
    Windows[10] = FakeWindow{};
    ASSERT_EQ(KavoDBInitialize(Me, KAVO_CLIENT_EXPLORER), 0u);
  }
  // The tapes of a cabinet by name.
  std::map<std::string, DWORD> tapesIn(DWORD Cabinet) {
    std::map<std::string, DWORD> Tapes;
    DWORD Id = 0;
    for (KavoFirstTape(Me, &Id, Cabinet); Id != 0; KavoNextTape(Me, &Id, Id, Cabinet)) {
      TapeFields T;
      if (readTapeRecord(Id, T) == 0)
        Tapes[T.TapeName] = Id;
    }
    return Tapes;
  }
  void writeList(DWORD List, const std::string &Data) {
    TapeInfo *Open = nullptr;
    ASSERT_EQ(KavoOpenTape(Me, &Open, List, 1), 0u);
    ULONGLONG Written = 0;
    ASSERT_EQ(KavoWriteListData(Me, reinterpret_cast<const BYTE *>(Data.data()), DWORD(Data.size()), 0, &Written,
                                Open),
              0u);
    ASSERT_EQ(KavoCloseTape(Me, Open), 0u);
  }
  std::string readList(DWORD List, size_t Size) {
    TapeInfo *Open = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Open, List, 0), 0u);
    if (!Open)
      return {};
    std::string Read(Size + 16, '\0');
    ULONGLONG Got = 0;
    KavoReadListData(Me, reinterpret_cast<BYTE *>(Read.data()), DWORD(Read.size()), 0, &Got, Open);
    KavoCloseTape(Me, Open);
    Read.resize(size_t(Got));
    return Read;
  }

  TempRoot Root;
  FakeWindows Windows;
  HWND Me = windowFromId(10);
};

TEST_P(RestoredLists, ListDataFollowsTheMoviesToTheirNewIds) {
  DWORD Folder = 0, Cabinet = 0;
  ASSERT_EQ(KavoAddFolder(Me, "D:\\Old", "Old", &Folder), 0u);
  ASSERT_EQ(KavoAddCabinet(Me, &Cabinet, "Kept", Folder), 0u);
  DWORD First = 0, Second = 0, List = 0;
  ASSERT_EQ(_KavoRegisterTape(Me, &First, "First", Cabinet, "t", 0, 1, nullptr), 0u);
  ASSERT_EQ(_KavoRegisterTape(Me, &Second, "Second", Cabinet, "t", 0, 1, nullptr), 0u);
  ASSERT_EQ(_KavoRegisterTape(Me, &List, "List", Cabinet, "t", 1, 1, nullptr), 0u);
  DWORD Empty = 0; // a list tape that was never written
  ASSERT_EQ(_KavoRegisterTape(Me, &Empty, "Empty", Cabinet, "t", 1, 1, nullptr), 0u);
  // OtherTape names no tape of the folder and stays as it is.
  const std::string Data = listData(listNaming(GetParam(), First, Second));
  writeList(List, Data);
  if (!tableStore().exists("D:\\Old\\VAULTDB\\VAULTDBReserve.SVD")) {
    ASSERT_EQ(createReserveFile(Folder), 0u);
  }
  ASSERT_EQ(KavoRemoveFolder(Me, Folder), 0u);

  // The old IDs are taken by then, so the folder's tapes come back under
  // new ones.
  DWORD Taken[3] = {};
  for (DWORD &Id : Taken)
    ASSERT_EQ(_KavoRegisterTape(Me, &Id, "elsewhere", 1, "t", 0, 1, nullptr), 0u);

  DWORD Again = 0;
  ASSERT_EQ(KavoAddFolder(Me, "D:\\Old", "Old", &Again), 0u);
  DWORD Restored = 0;
  ASSERT_EQ(KavoQueryTapelibName2(Me, "Kept", &Restored, Again), 0u);
  std::map<std::string, DWORD> Tapes = tapesIn(Restored);
  ASSERT_EQ(Tapes.size(), 4u);
  const DWORD NewFirst = Tapes["First"], NewSecond = Tapes["Second"], NewList = Tapes["List"];
  ASSERT_NE(NewFirst, First);
  ASSERT_NE(NewSecond, Second);
  EXPECT_EQ(readList(NewList, Data.size()), listData(listNaming(GetParam(), NewFirst, NewSecond)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RestoredLists, ::testing::ValuesIn(ListVariants),
                         [](const ::testing::TestParamInfo<ListVariant> &Info) { return std::string(Info.param.Name); });

} // namespace
