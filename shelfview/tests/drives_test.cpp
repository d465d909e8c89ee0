// Removable libraries on folder drives against the real database: made,
// mounted, their capsules in the index, unmounted; the refusals the user
// sees; and the list of drives allowed for recording.
#include "library_machine.h"

#include "shelfview/lib/explorer_text.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace shelfview::test {
namespace {

class RemovableTest : public LibraryMachine {
protected:
  // A drive letter standing for a removable disk: a folder of the root.
  void insertDisk(char Letter, UINT Type = DRIVE_REMOVABLE) {
    tavisk::kernel::DriveDefinition Drive;
    Drive.Letter = Letter;
    Drive.HostFolder = rootHostPath() + "/disk-" + std::string(1, Letter);
    Drive.Type = Type;
    std::filesystem::create_directories(Drive.HostFolder);
    ASSERT_EQ(tavisk::kernel::defineDrive(Drive), DWORD(ERROR_SUCCESS));
    // The explorer reads the drives afresh when it starts and when one arrives.
    EXPECT_EQ(Api->RehashRemovableLibraries(), 0u);
  }
  static DWORD cabinetOf(char Letter) { return 33000 + DWORD(Letter - 'A') * 1000; }
};

TEST_F(RemovableTest, ADiskIsMadeALibraryMountedItsCapsulesSeenAndUnmounted) {
  insertDisk('E');
  EXPECT_EQ(Api->RemovableLibraryState('E'), 2);
  // No name given: the library takes the default one.
  ASSERT_TRUE(Api->InitializeRemovableLibrary('E', ""));
  EXPECT_EQ(Api->RemovableLibraryState('E'), 0);
  std::string Name;
  Api->RemovableLibraryName('E', Name);
  EXPECT_EQ(Name, resText(851));
  // Mounting it again is no error.
  EXPECT_TRUE(Api->MountRemovableLibrary('E'));

  // A capsule copied onto it (a tape of the disk made from a local one).
  const DWORD Local = makeTape("At home", 1, 0, 1, std::string(2048, 'm'));
  DWORD OnDisk = 0;
  ASSERT_EQ(KavoCreateExternalTape(client(), &OnDisk, "On the disk", "E:", 1, 2048, 0, 328, 0, Local), 0u);
  TapeInfo *Open = nullptr;
  ASSERT_EQ(KavoOpenTape(client(), &Open, OnDisk, 1), 0u);
  const std::string Movie(2048, 'd');
  ULONGLONG Written = 0;
  ASSERT_EQ(KavoWriteMovieData(client(), reinterpret_cast<const BYTE *>(Movie.data()), 2048, 0, &Written, Open), 0u);
  std::vector<uint8_t> Index(328, 0);
  std::memcpy(Index.data(), "SSix", 4);
  Index[4] = 0x48;
  Index[5] = 1;
  ASSERT_EQ(KavoWriteIndexInfoData(client(), Index.data(), DWORD(Index.size()), 0, &Written, Open), 0u);
  ASSERT_EQ(KavoCloseTape(client(), Open), 0u);

  // The scene index the copy puts beside it on the disk.
  char Scenes[32];
  std::snprintf(Scenes, sizeof Scenes, "E:\\QvxExt\\%04u.SCX", unsigned(OnDisk % 1000));
  const auto ScenesHost = tavisk::kernel::hostPathFromSuitePath(Scenes);
  ASSERT_TRUE(ScenesHost.has_value());
  const auto Header = CTapeApi::SceneIndexHeaderOf(Index.data(), false);
  std::ofstream(*ScenesHost, std::ios::binary).write(reinterpret_cast<const char *>(Header.data()), 324);

  Api->RebuildIndex();
  TapeEntry Entry;
  ASSERT_GE(Api->FindTape(OnDisk, Entry), 0);
  EXPECT_EQ(Entry.CabinetID, cabinetOf('E'));
  EXPECT_TRUE(Api->IsOnMountedRemovableLibrary(cabinetOf('E')));
  EXPECT_FALSE(Api->IsOnMountedRemovableLibrary(1));
  EXPECT_FALSE(Api->IsLocalCabinet(cabinetOf('E'), false));

  Api->UnmountRemovableLibrary(cabinetOf('E'));
  EXPECT_EQ(Api->RemovableLibraryState('E'), 1);
  EXPECT_FALSE(Api->IsOnMountedRemovableLibrary(cabinetOf('E')));
  Api->RebuildIndex();
  EXPECT_LT(Api->FindTape(OnDisk, Entry), 0);
  // Unmounting what is not mounted says nothing.
  Api->UnmountRemovableLibrary(cabinetOf('E'));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  // A letter with no drive behind it.
  EXPECT_EQ(Api->RemovableLibraryState('Q'), -1);
}

// The library file cannot be written: the message names the library and
// the drive by its letter alone.
TEST_F(RemovableTest, ALibraryFileThatCannotBeWrittenNamesTheDriveByItsLetter) {
  insertDisk('E');
  Db.initializeFault = [](const char *) { return DWORD(13010); };
  EXPECT_FALSE(Api->InitializeRemovableLibrary('E', "Holiday"));
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resFormat(833, {"E"}));
  EXPECT_EQ(Api->RemovableLibraryState('E'), 2);
}

TEST_F(RemovableTest, AFixedDriveJoinsTheMediaListAndARemovableOneIsRefused) {
  insertDisk('F', DRIVE_FIXED);
  insertDisk('E');
  EXPECT_FALSE(Api->IsInMediaList('F'));
  EXPECT_TRUE(Api->AddToMediaList('f'));
  EXPECT_TRUE(Api->IsInMediaList('F'));
  EXPECT_TRUE(Api->AddToMediaList('F'));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  EXPECT_FALSE(Api->AddToMediaList('e'));
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resFormat(828, {int('E')}));
  EXPECT_FALSE(Api->IsInMediaList('E'));
}

// The network player's files on a medium, as the database compares and
// copies them.
class PlayerFilesDb : public CountingDb {
public:
  ExtToolInfo Files{};
  DWORD CopyResult = 0;
  std::vector<std::string> Copies;
  DWORD GetExtToolInfo(HWND, const char *, ExtToolInfo *Info) override {
    *Info = Files;
    return 0;
  }
  DWORD CopyExtTool(HWND, const char *Root) override {
    Copies.push_back(Root);
    return CopyResult;
  }
};

TEST_F(RemovableTest, ThePlayerIsCopiedWhenMissingOrANewerOneIsWanted) {
  struct Case {
    const char *What;
    bool Present, OtherVersion;
    int Answer;  // to question 359; 0: not asked
    DWORD CopyResult;
    bool Copied, Result;
    int Message;  // 0: none
  };
  const Case Cases[] = {
      {"missing: copied", false, false, 0, 0, true, true, 0},
      {"the same version: left", true, false, 0, 0, false, true, 0},
      {"another version, kept", true, true, IDNO, 0, false, true, 0},
      {"another version, replaced", true, true, IDYES, 0, true, true, 0},
      {"a copy that failed", false, false, 0, 10019, true, false, 907},
      {"a medium that is not mounted", false, false, 0, 13016, true, false, -1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    PlayerFilesDb Files;
    Files.Files.IsPresent = C.Present;
    Files.Files.IsVersionDifferent = C.OtherVersion;
    Files.CopyResult = C.CopyResult;
    CTapeApi Player(Files);
    ASSERT_TRUE(Player.InitializeClient(explorer()));
    tavisk::kernel::takeShownMessageBoxes();
    if (C.Answer)
      tavisk::kernel::queueMessageBoxAnswer(C.Answer);
    EXPECT_EQ(Player.CopyPlayerToRemovableLibrary("E:\\"), C.Result);
    EXPECT_EQ(Files.Copies, C.Copied ? std::vector<std::string>{"E:\\"} : std::vector<std::string>{});
    const auto Shown = tavisk::kernel::takeShownMessageBoxes();
    std::vector<std::string> Texts;
    for (const auto &Box : Shown)
      Texts.push_back(Box.Text);
    std::vector<std::string> Expected;
    if (C.Answer)
      Expected.push_back(resText(359));
    if (C.Message > 0)
      Expected.push_back(resText(C.Message));
    if (C.Message < 0)
      EXPECT_EQ(Texts.size(), 1u) << "the database's own message for its code";
    else
      EXPECT_EQ(Texts, Expected);
    Player.CloseClient();
  }
}

} // namespace
} // namespace shelfview::test
