// Folder refresh on the platform's own files in a temporary machine root:
// record files copied in, changed or deleted by hand, cabinets that drifted
// apart, and the doubts (unreadable files, held locks, a folder directory
// that is away) that must never cost a tape.
#include "support/fake_windows.h"
#include "support/temp_root.h"

#include "capsules/capsule_fixture.h"
#include "refresh/list_data_fixture.h"

#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/catalogue_texts.h"
#include "vaultdb/catalogue/folder_refresh.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/reserve/reserve_file.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/vaultdb.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// The platform's store, except that opening a path that contains Broken
// (any letter case) fails as a damaged disk would: the file is there, it
// just cannot be read.
class UnreadablePaths : public TableStore {
public:
  explicit UnreadablePaths(std::string Broken) : Broken(std::move(Broken)) { Inner = replaceTableStore(this); }
  ~UnreadablePaths() override { replaceTableStore(Inner); }
  std::unique_ptr<TableFile> open(const std::string &Path, unsigned Mode) override {
    if (strcasestr(Path.c_str(), Broken.c_str()))
      return nullptr;
    return Inner->open(Path, Mode);
  }
  bool remove(const std::string &Path) override { return Inner->remove(Path); }
  bool rename(const std::string &From, const std::string &To) override { return Inner->rename(From, To); }
  bool replace(const std::string &From, const std::string &To) override { return Inner->replace(From, To); }
  bool createDirectory(const std::string &Path) override { return Inner->createDirectory(Path); }
  bool isDirectory(const std::string &Path) override { return Inner->isDirectory(Path); }
  bool exists(const std::string &Path) override { return Inner->exists(Path); }

private:
  std::string Broken;
  TableStore *Inner = nullptr;
};

class FolderRefresh : public ::testing::Test {
public:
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
    ASSERT_EQ(KavoAddFolder(Me, "D:\\Rec", "Rec", &Folder), 0u);
    ASSERT_EQ(KavoAddCabinet(Me, &Cabinet, "Shelf", Folder), 0u);
  }

  DWORD makeTape(const char *Name, DWORD Type = 0) {
    DWORD Id = 0;
    EXPECT_EQ(_KavoRegisterTape(Me, &Id, Name, Cabinet, "tests", Type, 1, nullptr), 0u);
    return Id;
  }
  std::string recordFile(DWORD TapeID) {
    std::string Path;
    EXPECT_EQ(tapeRecordFilePath(TapeID, Path), 0u);
    return Path;
  }
  // Tape ID and name of every tape of the folder, by name.
  std::vector<std::pair<std::string, DWORD>> tapesOfFolder() {
    std::vector<std::pair<std::string, DWORD>> Tapes;
    DWORD Id = 0;
    for (KavoFirstTape(Me, &Id, 0); Id != 0; KavoNextTape(Me, &Id, Id, 0)) {
      TapeFields T;
      if (readTapeRecord(Id, T) == 0 && uint32_t(T.FolderID) == Folder)
        Tapes.emplace_back(T.TapeName, Id);
    }
    std::sort(Tapes.begin(), Tapes.end());
    return Tapes;
  }
  std::vector<std::string> namesOfFolder() {
    std::vector<std::string> Names;
    for (const auto &[Name, Id] : tapesOfFolder())
      Names.push_back(Name);
    return Names;
  }
  // Cabinet names of the folder in the central table, read from the table
  // itself (the walking exports skip a folder whose directory is away).
  std::vector<std::string> centralCabinets() {
    std::vector<std::string> Names;
    TableLockGuard Lock(LockTapelib);
    for (uint32_t Id = 1; Id <= CentralCabinetSlots; ++Id) {
      CabinetRecord R;
      if (readCentralCabinet(Id, R) == 0 && uint32_t(R.FolderID) == Folder)
        Names.push_back(R.Name);
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  std::vector<uint32_t> noticeCodes() {
    std::vector<uint32_t> Codes;
    for (const PostedMessage &Post : Windows.postsTo(10)) {
      DWORD Sender = 0, Code = 0, Value = 0;
      if (KavoEvalBroadcastMessage(DWORD(Post.L), &Sender, &Code, &Value) == 0)
        Codes.push_back(Code);
    }
    return Codes;
  }

  TempRoot Root;
  FakeWindows Windows;
  HWND Me = windowFromId(10);
  DWORD Folder = 0, Cabinet = 0;
};

TEST_F(FolderRefresh, RefusesFoldersThatAreNoFolders) {
  EXPECT_EQ(KavoRefreshFolder(Me, 9), DWORD(KAVO_E_BAD_FOLDER_ID));
  EXPECT_EQ(KavoRefreshFolder(Me, 5), DWORD(KAVO_E_FOLDER_UNUSED));
}

// A record file copied into the folder by hand becomes a tape of the
// folder's first cabinet with a list entry of its own, and stays one: its
// file now tells where it lives, so the next refresh neither takes it for
// the capsule it was copied from nor registers it twice.
TEST_F(FolderRefresh, RegistersARecordFileCopiedIn) {
  DWORD Original = makeTape("Original");
  ASSERT_NE(Original, 0u);
  std::string OriginalFile = recordFile(Original);
  ASSERT_TRUE(CopyFile(recordFile(Original).c_str(), "D:\\Rec\\0777.SVD", TRUE));
  Windows.Posts.clear();

  ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
  auto Tapes = tapesOfFolder();
  ASSERT_EQ(Tapes.size(), 2u);
  EXPECT_EQ(Tapes[0].first, "Original");
  EXPECT_EQ(Tapes[1].first, "Original");
  DWORD Copy = Tapes[0].second == Original ? Tapes[1].second : Tapes[0].second;
  EXPECT_EQ(recordFile(Copy), "D:\\Rec\\0777.SVD");
  EXPECT_EQ(recordFile(Original), OriginalFile);
  std::vector<uint32_t> Codes = noticeCodes();
  ASSERT_FALSE(Codes.empty());
  EXPECT_EQ(Codes.back(), uint32_t(KAVO_BC_FOLDER_REFRESHED));

  ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
  ASSERT_EQ(KavoRefreshFolder(Me, 0), 0u);
  auto Again = tapesOfFolder();
  EXPECT_EQ(Again, Tapes);
  CapsuleListHeader List;
  ASSERT_EQ(readCapsuleListHeader(Folder, List), 0u);
  EXPECT_EQ(List.CurrentCount, 2u);
}

// A record file changed by hand updates its tape's descriptive fields; what
// only the table knows (status, sizes, play counter) stays.
TEST_F(FolderRefresh, UpdatesATapeFromItsChangedRecordFile) {
  DWORD Tape = makeTape("Before");
  ASSERT_NE(Tape, 0u);
  TapeFields Old;
  ASSERT_EQ(readTapeRecord(Tape, Old), 0u);
  RecordFileContent File;
  ASSERT_EQ(readRecordFile(recordFile(Tape), File), 0u);
  std::snprintf(File.Fields.TapeName, sizeof File.Fields.TapeName, "After");
  std::snprintf(File.Fields.Caption, sizeof File.Fields.Caption, "new caption");
  File.Fields.Status = 0;
  File.Fields.MovieSize = 123456;
  ASSERT_EQ(writeRecordFile(recordFile(Tape), File), 0u);

  ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
  TapeFields New;
  ASSERT_EQ(readTapeRecord(Tape, New), 0u);
  EXPECT_STREQ(New.TapeName, "After");
  EXPECT_STREQ(New.Caption, "new caption");
  EXPECT_EQ(New.Status, Old.Status);
  EXPECT_EQ(New.MovieSize, Old.MovieSize);
  EXPECT_EQ(New.TapelibID, Old.TapelibID);
  EXPECT_EQ(New.VideoCapsuleID, Old.VideoCapsuleID);
  EXPECT_EQ(namesOfFolder(), (std::vector<std::string>{"After"}));
}

// The definite ways a capsule can be gone, each removing only its tape.
TEST_F(FolderRefresh, RemovesTapesWhoseCapsuleIsGone) {
  // A record file that is still there but that no entry names any more
  // comes back as a new tape of its own (ComesBack).
  struct Case {
    const char *What;
    bool ComesBack;
    void (*Break)(FolderRefresh &, DWORD Tape, DWORD Other);
  };
  const Case Cases[] = {
      {"record file deleted", false,
       [](FolderRefresh &T, DWORD Tape, DWORD) { ASSERT_TRUE(DeleteFile(T.recordFile(Tape).c_str())); }},
      {"list entry freed", true,
       [](FolderRefresh &T, DWORD Tape, DWORD) {
         TapeFields F;
         ASSERT_EQ(readTapeRecord(Tape, F), 0u);
         ASSERT_EQ(removeCapsuleEntry(T.Folder, uint32_t(F.VideoCapsuleID)), 0u);
       }},
      {"entry names another capsule's file", true,
       [](FolderRefresh &T, DWORD Tape, DWORD OtherTape) {
         TapeFields F;
         ASSERT_EQ(readTapeRecord(Tape, F), 0u);
         CapsuleEntry Entry;
         ASSERT_EQ(readCapsuleEntry(T.Folder, uint32_t(F.VideoCapsuleID), Entry), 0u);
         std::string Other = T.recordFile(OtherTape);
         std::snprintf(Entry.FileName, sizeof Entry.FileName, "%s", Other.substr(Other.rfind('\\') + 1).c_str());
         ASSERT_EQ(writeCapsuleEntry(T.Folder, Entry), 0u);
       }},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    DWORD Gone = makeTape("Gone"), Kept = makeTape("Kept");
    ASSERT_NE(Gone, 0u);
    std::vector<uint32_t> Members;
    C.Break(*this, Gone, Kept);
    ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
    EXPECT_EQ(namesOfFolder(), C.ComesBack ? (std::vector<std::string>{"Gone", "Kept"})
                                           : (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(tapeSlotUsed(Gone), DWORD(KAVO_E_TAPE_UNUSED));
    EXPECT_EQ(tapeSlotUsed(Kept), 0u);
    {
      TableLockGuard Lock(LockTapelib);
      ASSERT_EQ(readCabinetMembers(Cabinet, Members), 0u);
    }
    EXPECT_EQ(std::count(Members.begin(), Members.end(), Gone), 0);
    // Clean slate for the next case.
    for (const auto &[Name, Id] : tapesOfFolder())
      KavoDeleteTape(Me, Id, 1);
  }
}

// A timer recording bound to a tape whose capsule is gone goes with it.
TEST_F(FolderRefresh, RemovesTheReservationOfARemovedTape) {
  DWORD Tape = makeTape("Timer");
  ASSERT_NE(Tape, 0u);
  KavoDateParts Start{}, End{};
  int64_t Now = int64_t(std::time(nullptr));
  ASSERT_TRUE(timeToDateParts(Now + 3600, Start));
  ASSERT_TRUE(timeToDateParts(Now + 7200, End));
  if (!tableStore().exists("D:\\Rec\\VAULTDB\\VAULTDBReserve.SVD")) {
    ASSERT_EQ(createReserveFile(Folder), 0u);
  }
  DWORD Reserve = 0;
  ASSERT_EQ(KavoCreateReserve(Me, &Reserve, Start, End, Tape, 0, 0, 7, "News", 0), 0u);
  std::string Path = recordFile(Tape);
  ASSERT_TRUE(DeleteFile(Path.c_str()));

  ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
  EXPECT_EQ(tapeSlotUsed(Tape), DWORD(KAVO_E_TAPE_UNUSED));
  DWORD First = 99;
  ASSERT_EQ(KavoFirstReserve(Me, &First, nullptr), 0u);
  EXPECT_EQ(First, 0u);
}

// Doubts never cost anything: a record file or capsule list that cannot be
// read, or a folder directory that is away, leaves every tape and cabinet.
TEST_F(FolderRefresh, KeepsEverythingWhenFilesCannotBeRead) {
  DWORD Tape = makeTape("Stays");
  ASSERT_NE(Tape, 0u);
  std::string RecordName = recordFile(Tape).substr(recordFile(Tape).rfind('\\') + 1);
  std::vector<std::string> Cabinets = centralCabinets();
  ASSERT_FALSE(Cabinets.empty());
  for (const std::string &Broken : {RecordName, std::string(CapsuleListFileName), std::string("VAULTDBCabinet.SVD")}) {
    SCOPED_TRACE(Broken);
    UnreadablePaths Store(Broken);
    ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
    EXPECT_EQ(namesOfFolder(), (std::vector<std::string>{"Stays"}));
    EXPECT_EQ(centralCabinets(), Cabinets);
  }
  // The folder's directory moved away (a drive unplugged).
  ASSERT_TRUE(MoveFile("D:\\Rec", "D:\\Away"));
  ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
  EXPECT_EQ(namesOfFolder(), (std::vector<std::string>{"Stays"}));
  EXPECT_EQ(centralCabinets(), Cabinets);
  ASSERT_TRUE(MoveFile("D:\\Away", "D:\\Rec"));
  ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
  EXPECT_EQ(namesOfFolder(), (std::vector<std::string>{"Stays"}));
}

// Another process holding the folder's capsule list past the lock's wait:
// the refresh passes the folder by and removes nothing.
TEST_F(FolderRefresh, KeepsEverythingWhenTheCapsuleListLockTimesOut) {
  DWORD Tape = makeTape("Stays");
  ASSERT_NE(Tape, 0u);
  ASSERT_TRUE(DeleteFile(recordFile(Tape).c_str())); // would be removed, were the list readable
  std::vector<std::string> Cabinets = centralCabinets();
  HANDLE Ready = CreateEvent(nullptr, TRUE, FALSE, nullptr), Done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread Holder([&] {
    CapsuleListLock Lock(Folder);
    EXPECT_EQ(Lock.Result(), 0u);
    SetEvent(Ready);
    WaitForSingleObject(Done, 120000);
  });
  WaitForSingleObject(Ready, 10000);
  EXPECT_EQ(KavoRefreshFolder(Me, Folder), 0u);
  SetEvent(Done);
  Holder.join();
  CloseHandle(Ready);
  CloseHandle(Done);
  EXPECT_EQ(namesOfFolder(), (std::vector<std::string>{"Stays"}));
  EXPECT_EQ(centralCabinets(), Cabinets);
}

// The central cabinet table follows the folder's own: a folder cabinet
// missing centrally is entered again, a central cabinet that the folder no
// longer has is deleted.
TEST_F(FolderRefresh, MirrorsTheFolderCabinetsIntoTheCentralTable) {
  DWORD Extra = 0;
  ASSERT_EQ(KavoAddCabinet(Me, &Extra, "Extra", Folder), 0u);
  uint32_t ExtraNumber = 0;
  ASSERT_EQ(cabinetNumber(Extra, ExtraNumber), 0u);
  {
    TableLockGuard Lock(LockTapelib);
    ASSERT_EQ(CabinetTable::central().release(Cabinet), 0u); // "Shelf" lost centrally
    CabinetTable Own = CabinetTable::central();
    ASSERT_EQ(CabinetTable::ofFolder(Folder, Own), 0u);
    ASSERT_EQ(Own.release(ExtraNumber), 0u); // "Extra" gone from the folder
  }
  std::vector<std::string> Before = centralCabinets();
  ASSERT_EQ(std::count(Before.begin(), Before.end(), "Shelf"), 0);

  ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
  std::vector<std::string> After = centralCabinets();
  EXPECT_EQ(std::count(After.begin(), After.end(), "Shelf"), 1);
  EXPECT_EQ(std::count(After.begin(), After.end(), "Extra"), 0);
}

// At the first start a folder whose directory is gone is marked missing
// (and keeps its tapes); once the directory is back, the next first start
// refreshes it and makes it a folder in use again.
TEST_F(FolderRefresh, FirstStartMarksMissingFoldersAndBringsThemBack) {
  DWORD Tape = makeTape("Stays");
  ASSERT_NE(Tape, 0u);
  ASSERT_TRUE(MoveFile("D:\\Rec", "D:\\Away"));
  EXPECT_EQ(_KavoCheckFoldersOnStart(Me, 0), 0u); // not the first client: nothing
  FolderRecord Record;
  ASSERT_EQ(readFolderRecord(Folder, Record), 0u);
  EXPECT_EQ(Record.Status, 0);

  EXPECT_EQ(_KavoCheckFoldersOnStart(Me, 1), 0u);
  ASSERT_EQ(readFolderRecord(Folder, Record), 0u);
  EXPECT_EQ(Record.Status, int32_t(FolderStatusMissing));
  EXPECT_EQ(namesOfFolder(), (std::vector<std::string>{"Stays"}));
  DWORD Id = 0;
  std::vector<DWORD> Visible;
  for (KavoFirstFolder(Me, &Id); Id != 0; KavoNextFolder(Me, &Id, Id))
    Visible.push_back(Id);
  EXPECT_EQ(std::count(Visible.begin(), Visible.end(), Folder), 0);

  ASSERT_TRUE(MoveFile("D:\\Away", "D:\\Rec"));
  EXPECT_EQ(_KavoCheckFoldersOnStart(Me, 1), 0u);
  ASSERT_EQ(readFolderRecord(Folder, Record), 0u);
  EXPECT_EQ(Record.Status, 0);
  EXPECT_EQ(namesOfFolder(), (std::vector<std::string>{"Stays"}));
}

} // namespace

namespace {

// Every entry that names a tape is renamed, in each shape list data comes
// in; every other byte stays, the first pair of an old ID wins and an ID
// without a pair stays.
TEST(ListIdRewrite, RenamesEveryEntryThatNamesATapeInEachLayout) {
  const std::vector<IdPair> Mapping = {{50, 7}, {60, 7}, {70, 8}};
  for (const ListVariant &Variant : ListVariants) {
    SCOPED_TRACE(Variant.Name);
    std::string Data = listData(listNaming(Variant, 7, 8));
    ASSERT_EQ(remapListData(Data, Mapping), 0u);
    EXPECT_EQ(Data, listData(listNaming(Variant, 50, 70)));
  }
}

// Data shorter than its own counts say is left alone.
TEST(ListIdRewrite, LeavesDataShorterThanItsCountsAlone) {
  const std::vector<IdPair> Mapping = {{50, 7}, {70, 8}};
  const std::string Plain = listData(listNaming(ListVariants[0], 7, 8));
  const std::string Extended = listData(listNaming(ListVariants[2], 7, 8));
  const size_t ExtraAt = 16 + 4 * 8 + 3 * 96 + 224;
  struct Case {
    const char *What;
    const std::string &Whole;
    size_t Cut;
  } Cases[] = {
      {"empty", Plain, 0},
      {"inside the head", Plain, 15},
      {"inside the 8-byte entries", Plain, 16 + 3 * 8},
      {"inside the 96-byte entries", Plain, Plain.size() - 1},
      {"inside the 128-byte entries", Extended, ExtraAt + 100},
      {"inside the 192-byte entries", Extended, Extended.size() - 1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    std::string Short = C.Whole.substr(0, C.Cut);
    EXPECT_EQ(remapListData(Short, Mapping), DWORD(KAVO_E_END_OF_DATA));
    EXPECT_EQ(Short, C.Whole.substr(0, C.Cut));
  }
}

class ListRefresh : public FolderRefresh, public ::testing::WithParamInterface<ListVariant> {
public:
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
  DWORD tapeNamed(const std::string &Wanted) {
    for (const auto &[Name, Id] : tapesOfFolder())
      if (Name == Wanted)
        return Id;
    return 0;
  }
};

// Movie tapes whose record files come back into the folder under new IDs
// take the list data that named their old IDs along, byte for byte.
TEST_P(ListRefresh, ListDataFollowsMoviesRegisteredUnderNewIds) {
  DWORD First = makeTape("First"), Second = makeTape("Second"), List = makeTape("List", 1);
  ASSERT_NE(First, 0u);
  ASSERT_NE(Second, 0u);
  ASSERT_NE(List, 0u);
  const std::string Data = listData(listNaming(GetParam(), First, Second));
  writeList(List, Data);
  // The movies leave the table; their record files come back by hand.
  ASSERT_TRUE(CopyFile(recordFile(First).c_str(), "D:\\Rec\\BackFirst.SVD", TRUE));
  ASSERT_TRUE(CopyFile(recordFile(Second).c_str(), "D:\\Rec\\BackSecond.SVD", TRUE));
  ASSERT_EQ(KavoDeleteTape(Me, First, 1), 0u);
  ASSERT_EQ(KavoDeleteTape(Me, Second, 1), 0u);

  ASSERT_EQ(KavoRefreshFolder(Me, Folder), 0u);
  const DWORD NewFirst = tapeNamed("First"), NewSecond = tapeNamed("Second");
  ASSERT_NE(NewFirst, 0u);
  ASSERT_NE(NewSecond, 0u);
  ASSERT_NE(NewFirst, First);
  ASSERT_NE(NewSecond, Second);
  EXPECT_EQ(readList(List, Data.size()), listData(listNaming(GetParam(), NewFirst, NewSecond)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ListRefresh, ::testing::ValuesIn(ListVariants),
                         [](const ::testing::TestParamInfo<ListVariant> &Info) { return std::string(Info.param.Name); });

} // namespace
