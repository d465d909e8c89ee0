// Removable libraries through the exports: media are host folders put behind
// a removable drive letter; swapping or removing a medium changes the folder.
#include "extmedia/ext_fixture.h"

#include "vaultdb/core/table_store.h"
#include "vaultdb/extmedia/ext_cache.h"
#include "vaultdb/extmedia/ext_library_file.h"
#include "vaultdb/extmedia/ext_library_ops.h"

#include "platform/kernel/machine.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// Library IDs start at 33000 for A and go up by 1000 a letter; E is the fourth after A, which
// gives 37000.
constexpr DWORD LibraryE = 33000 + 4 * 1000;

// The shortcuts act as client Me and use drive E unless told otherwise.
class ExtMedia : public ExtMediaTest {
protected:
  // A medium carrying a library file of another version, written by hand.
  std::string mediumOfVersion(const std::string &Name, const std::string &Version) {
    std::string Medium = newMedium(Name);
    // The new medium stays behind E after the return, and the callers rely on that: they go
    // straight on to mount or initialise E.
    insert('E', Medium);
    std::string Header = buildExtLibraryHeader();
    // Fifteen characters are replaced, so Version must have fifteen too, as "01.00.00.990401" has.
    // A longer or shorter one would move the record that follows away from offset 3072.
    Header.replace(Header.find("02.00.00.990913"), 15, Version);
    writeFile("E:\\QvxXLib.sdb", Header + buildExtLibraryRecord({Name, {2001, 1, 2, 3, 4, 5, 0}, "KEY-" + Name}));
    // Without this folder a mount would end in KAVO_E_EXT_NO_TAPE_DIRECTORY.
    EXPECT_TRUE(tableStore().createDirectory("E:\\QvxExt"));
    return Medium;
  }
  // The installer's list: the player program first, then its data file,
  // installed in C:\Vidmora and copied to E:\Player.
  void listPlayerFiles() {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\corvane corporation\\Vidmora", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    // The list holds pairs, each part closed by a semicolon: the file's name below the installed
    // path, then its path on the medium.
    const char List[] = "player.exe;Player\\player.exe;player.dat;Player\\player.dat;";
    const char Installed[] = "C:\\Vidmora";
    RegSetValueEx(Key, "NimbelPlayerPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(List), sizeof(List));
    RegSetValueEx(Key, "InstalledPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Installed), sizeof(Installed));
    RegCloseKey(Key);
  }
  DWORD mount(const char *Drive = "E") { return KavoMountExtMedia(Me, Drive, nullptr); }
  DWORD rehash(const char *Drive = "E") { return KavoRehashExtMediaTable(Me, Drive, 0, nullptr); }
  std::string cachePath(char Letter, DWORD Number) {
    std::string Path;
    EXPECT_EQ(extCacheFilePath(Letter, Number, Path), 0u);
    return Path;
  }
};

TEST_F(ExtMedia, AMediumIsInitialisedMountedRehashedAndUnmounted) {
  insert('E', newMedium("card"));
  ASSERT_EQ(KavoInitializeExtMedia(Me, "e:", "Holiday", 0), 0u);

  std::string Library;
  ASSERT_TRUE(readFile("E:\\QvxXLib.sdb", Library));
  // A header of 3072 bytes is followed by one record of 1024.
  ASSERT_EQ(Library.size(), 4096u);
  EXPECT_EQ(Library.substr(0, 3072), buildExtLibraryHeader());
  // The name is stored behind its length in three digits and a colon; "Holiday" has seven letters.
  EXPECT_EQ(Library.substr(3072, 8), "007:Holi");
  EXPECT_TRUE(tableStore().isDirectory("E:\\QvxExt"));

  ExtMediaTableInfo Found = entry('E');
  EXPECT_EQ(Found.TapelibID, LibraryE);
  EXPECT_STREQ(Found.ExtTapelibName, "Holiday");
  EXPECT_EQ(Found.DriveType, DWORD(DRIVE_REMOVABLE));
  // Initialising a medium does not mount it. The two flags work against each other here: mountable
  // is 1 while the library is unmounted and drops to 0 once it is mounted.
  EXPECT_EQ(Found.IsMounted, 0u);
  EXPECT_EQ(Found.IsMountable, 1u);
  EXPECT_EQ(std::strlen(Found.KeyCode), 128u);
  // The key sits at offset 283 of the record, and the shared entry must show the same 128
  // characters as the file.
  EXPECT_EQ(Library.substr(3072 + 283, 128), std::string(Found.KeyCode));
  EXPECT_EQ(Found.Version.Major, 2u);

  ExtMediaTableInfo *Mounted = nullptr;
  ASSERT_EQ(KavoMountExtMedia(Me, "E", &Mounted), 0u);
  ASSERT_NE(Mounted, nullptr);
  EXPECT_EQ(Mounted->IsMounted, 1u);
  KavoFreeExtMediaTableInfo(Me, Mounted);
  // The value of a notice is the character code of the drive letter.
  EXPECT_EQ(noticeValues(KAVO_BC_EXTMEDIA_MOUNTED), std::vector<DWORD>{DWORD('E')});

  EXPECT_EQ(rehash(), 0u);
  EXPECT_EQ(KavoRehashAllExtMediaTable(Me), 0u);
  EXPECT_EQ(entry('E').IsMounted, 1u) << "the same medium stays mounted";
  EXPECT_EQ(entry('E').IsMountable, 0u);
  EXPECT_EQ(notices(KAVO_BC_EXTMEDIA_UNMOUNTED), 0);

  EXPECT_EQ(KavoUmountExtMedia(Me, "E"), 0u);
  EXPECT_EQ(noticeValues(KAVO_BC_EXTMEDIA_UNMOUNTED), std::vector<DWORD>{DWORD('E')});
  EXPECT_EQ(entry('E').IsMounted, 0u);
  // The refused second unmount posts nothing, so the count below stays at one.
  EXPECT_EQ(KavoUmountExtMedia(Me, "E"), DWORD(KAVO_E_EXT_NOT_MOUNTED));
  EXPECT_EQ(notices(KAVO_BC_EXTMEDIA_UNMOUNTED), 1);
}

TEST_F(ExtMedia, MountingTwiceIsRefusedWithoutASecondNotice) {
  insert('E', newMedium("card"));
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Holiday", 0), 0u);
  ASSERT_EQ(mount(), 0u);
  EXPECT_EQ(mount(), DWORD(KAVO_E_EXT_MOUNTED));
  EXPECT_EQ(notices(KAVO_BC_EXTMEDIA_MOUNTED), 1);
}

TEST_F(ExtMedia, ASwappedMediumShowsTheNewLibraryUnmountedWithOneNotice) {
  std::string First = newMedium("first"), Second = newMedium("second");
  // Each medium has to be behind E while its library is written. First goes in last, so it is the
  // one that gets mounted.
  insert('E', Second);
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Second", 0), 0u);
  insert('E', First);
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "First", 0), 0u);
  ASSERT_EQ(mount(), 0u);

  insert('E', Second);
  ExtMediaTableInfo *After = nullptr;
  // Nothing has noticed the swap until this call. It sees another library behind the letter,
  // unmounts the old one and returns the record of the new one.
  ASSERT_EQ(KavoRehashExtMediaTable(Me, "E", 0, &After), 0u);
  ASSERT_NE(After, nullptr);
  EXPECT_STREQ(After->ExtTapelibName, "Second");
  EXPECT_EQ(After->IsMounted, 0u);
  KavoFreeExtMediaTableInfo(Me, After);
  // A second rehash finds the medium it already knows and must not post the unmount again; the
  // count at the end covers both calls.
  EXPECT_EQ(rehash(), 0u);
  ExtMediaTableInfo Shown = entry('E');
  EXPECT_STREQ(Shown.ExtTapelibName, "Second");
  EXPECT_EQ(Shown.IsMounted, 0u);
  EXPECT_EQ(Shown.IsMountable, 1u);
  EXPECT_EQ(notices(KAVO_BC_EXTMEDIA_UNMOUNTED), 1);
}

// Here no rehash comes between the swap and the unmount, so the unmount meets a library other than
// the mounted one. It must still succeed, post its single notice and leave the entry showing the
// new medium.
TEST_F(ExtMedia, ASwapSeenFirstByUnmountStillUnmountsWithOneNotice) {
  std::string First = newMedium("first"), Second = newMedium("second");
  insert('E', Second);
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Second", 0), 0u);
  insert('E', First);
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "First", 0), 0u);
  ASSERT_EQ(mount(), 0u);
  insert('E', Second);
  EXPECT_EQ(KavoUmountExtMedia(Me, "E"), 0u);
  EXPECT_EQ(notices(KAVO_BC_EXTMEDIA_UNMOUNTED), 1);
  EXPECT_STREQ(entry('E').ExtTapelibName, "Second");
}

TEST_F(ExtMedia, ARemovedMediumIsUnmountedByTheNextRehash) {
  insert('E', newMedium("card"));
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Holiday", 0), 0u);
  ASSERT_EQ(mount(), 0u);
  // An empty folder stands for a drive with no library in it: the entry loses its name and its
  // mounted state but keeps the drive type.
  insert('E', newMedium("empty-slot"));
  EXPECT_EQ(rehash(), 0u);
  ExtMediaTableInfo Shown = entry('E');
  EXPECT_EQ(Shown.IsMounted, 0u);
  EXPECT_EQ(Shown.ExtTapelibName[0], '\0');
  EXPECT_EQ(Shown.DriveType, DWORD(DRIVE_REMOVABLE));
  EXPECT_EQ(notices(KAVO_BC_EXTMEDIA_UNMOUNTED), 1);

  // The letter itself gone: the entry keeps only its ID.
  ASSERT_EQ(tavisk::kernel::removeDrive('E'), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(rehash(), 0u);
  ExtMediaTableInfo Gone = entry('E');
  // The ID follows from the letter alone, so it outlives the drive.
  EXPECT_EQ(Gone.TapelibID, LibraryE);
  EXPECT_EQ(Gone.DriveType, 0u);
}

TEST_F(ExtMedia, InitialiseRefusals) {
  insert('E', newMedium("card"));
  EXPECT_EQ(KavoInitializeExtMedia(Me, "E", "", 0), DWORD(KAVO_E_NAME_EMPTY));
  // The longest name allowed is 256 characters, the width of the name field in the record; 257 is
  // one too many.
  EXPECT_EQ(KavoInitializeExtMedia(Me, "E", std::string(257, 'n').c_str(), 0), DWORD(KAVO_E_TAPELIB_NAME_LONG));
  EXPECT_EQ(KavoInitializeExtMedia(Me, "E", std::string(256, 'n').c_str(), 0), 0u);
  EXPECT_FALSE(exists("E:\\Nothing")) << "nothing copied while the companion files are not set up";

  mediumOfVersion("old", "01.00.00.990401");
  // With the last argument 0 an older library is left alone and reported. With 1 it is written
  // anew, which the current major version 2 in the entry shows.
  EXPECT_EQ(KavoInitializeExtMedia(Me, "E", "Renewed", 0), DWORD(KAVO_E_EXT_LIBRARY_OLDER));
  EXPECT_EQ(KavoInitializeExtMedia(Me, "E", "Renewed", 1), 0u);
  EXPECT_STREQ(entry('E').ExtTapelibName, "Renewed");
  EXPECT_EQ(entry('E').Version.Major, 2u);

  mediumOfVersion("new", "03.00.00.040101");
  // The same flag does not help against a library newer than this version.
  EXPECT_EQ(KavoInitializeExtMedia(Me, "E", "Renewed", 1), DWORD(KAVO_E_EXT_LIBRARY_NEWER));

  // "QvxExt" taken by a file.
  insert('E', newMedium("blocked"));
  // A file already has the name of the tape folder, so the folder cannot be made.
  writeFile("E:\\QvxExt", "x");
  EXPECT_EQ(KavoInitializeExtMedia(Me, "E", "Blocked", 0), DWORD(KAVO_E_EXT_TAPE_DIRECTORY_FILE));
}

TEST_F(ExtMedia, CompanionFilesAreCopiedOnlyWhenSetUp) {
  insert('E', newMedium("card"));
  writeFile("C:\\reader.txt", std::string(3000, 'r'));
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  auto set = [&](const char *Name, const char *Value) {
    // The length passed includes the terminator, as REG_SZ needs.
    RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value), DWORD(std::strlen(Value) + 1));
  };
  set("ExtMediaFile1Source", "C:\\reader.txt");
  set("ExtMediaFile1Name", "README.TXT");
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Holiday", 0), 0u);
  std::string Copied;
  ASSERT_TRUE(readFile("E:\\README.TXT", Copied));
  EXPECT_EQ(Copied, std::string(3000, 'r'));

  set("ExtMediaFile2Source", "C:\\missing.txt");
  set("ExtMediaFile2Name", "OTHER.TXT");
  RegCloseKey(Key);
  // Initialising over a library of the current version is accepted without the flag, so the call
  // gets as far as the copies. The library is written before them, and a missing second source
  // therefore does not undo it.
  EXPECT_EQ(KavoInitializeExtMedia(Me, "E", "Holiday", 0), DWORD(KAVO_E_EXT_COPY_OPEN));
  EXPECT_TRUE(exists("E:\\QvxXLib.sdb")) << "the library stays written";
}

TEST_F(ExtMedia, CheckMountAndDamagedLibraries) {
  ExtMediaTableInfo *Info = nullptr;
  insert('E', newMedium("blank"));
  // The last argument asks for a library as well as a drive. The same blank medium passes two
  // calls further down, where it is 0.
  EXPECT_EQ(KavoCheckExtMedia(Me, "E", &Info, 1), DWORD(KAVO_E_EXT_NO_LIBRARY));
  ASSERT_NE(Info, nullptr) << "the drive's record is kept";
  EXPECT_EQ(Info->DriveType, DWORD(DRIVE_REMOVABLE));
  KavoFreeExtMediaTableInfo(Me, Info);
  EXPECT_EQ(KavoCheckExtMedia(Me, "E", nullptr, 0), 0u);
  EXPECT_EQ(KavoCheckExtMedia(Me, "Q", nullptr, 0), DWORD(KAVO_E_EXT_NO_DRIVE));
  EXPECT_EQ(KavoCheckExtMedia(Me, "A", nullptr, 0), DWORD(KAVO_E_EXT_NO_DRIVE));

  std::string Header = buildExtLibraryHeader();
  // The replacement has the same 13 characters as the label it removes, so nothing else in the
  // header moves and the missing label alone makes it damaged.
  Header.replace(Header.find("FileVersion: "), 13, "Version: xxxx");
  writeFile("E:\\QvxXLib.sdb", Header + std::string(1024, '#'));
  EXPECT_EQ(KavoCheckExtMedia(Me, "E", nullptr, 1), DWORD(KAVO_E_EXT_LIBRARY_DAMAGED));
  // The record breaks off right after a length of 999, with no name behind it.
  writeFile("E:\\QvxXLib.sdb", buildExtLibraryHeader() + "999:");
  EXPECT_EQ(KavoCheckExtMedia(Me, "E", &Info, 1), DWORD(KAVO_E_EXT_LIBRARY_DAMAGED));
  // Info still held the address of the record freed above, so the call must have set it to null
  // itself; otherwise a caller could free that record twice.
  EXPECT_EQ(Info, nullptr) << "an unreadable record gives no record";

  mediumOfVersion("old", "01.00.00.990401");
  // A nonzero result does not mean that the mount failed: an older library is mounted, with its
  // notice, and the code merely reports its age.
  EXPECT_EQ(mount(), DWORD(KAVO_E_EXT_MOUNTED_OLDER));
  EXPECT_EQ(entry('E').IsMounted, 1u);
  EXPECT_EQ(notices(KAVO_BC_EXTMEDIA_MOUNTED), 1);

  insert('F', newMedium("no-tape-folder"));
  ASSERT_EQ(KavoInitializeExtMedia(Me, "F", "Holiday", 0), 0u);
  // The folder is removed on the host, behind the library's back. The call deletes only an empty
  // directory, which this one is, as no tape was written.
  std::filesystem::remove(std::filesystem::path(Root.path()) / "media" / "no-tape-folder" / "QvxExt");
  EXPECT_EQ(mount("F"), DWORD(KAVO_E_EXT_NO_TAPE_DIRECTORY));
  EXPECT_EQ(entry('F').IsMounted, 0u);
}

TEST_F(ExtMedia, RehashAllWithOnlyFixedDrivesLeavesOtherLettersBlank) {
  // With Z gone the machine is left with the fixed drives C and D, which the loop below expects.
  ASSERT_EQ(tavisk::kernel::removeDrive('Z'), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(KavoRehashAllExtMediaTable(Me), 0u);
  for (char Letter = 'A'; Letter <= 'Z'; ++Letter) {
    ExtMediaTableInfo Shown = entry(Letter);
    ExtMediaTableInfo Blank{};
    Blank.TapelibID = 33000 + DWORD(Letter - 'A') * 1000;
    if (Letter == 'C' || Letter == 'D') {
      EXPECT_EQ(Shown.DriveType, DWORD(DRIVE_FIXED)) << Letter;
      // Once checked, the drive type is cleared so that the whole entry can be compared with a
      // blank one. The fixed drives too must carry nothing beyond their ID and type.
      Shown.DriveType = 0;
    }
    EXPECT_EQ(std::memcmp(&Shown, &Blank, sizeof(Blank)), 0) << Letter;
  }
}

// Fixed and network drives report 100 MiB less than is free: 1024 becomes 924 and exactly 100
// becomes 0. With 50 free the result stops at 0 and does not wrap around. Removable media report
// all their space.
TEST_F(ExtMedia, MediaInformationKeepsAReserveOnFixedDisks) {
  constexpr uint64_t MiB = 1048576;
  struct Case {
    UINT Type;
    uint64_t Free;
    uint64_t Reported;
  } Cases[] = {
      {DRIVE_FIXED, 50 * MiB, 0},
      {DRIVE_FIXED, 1024 * MiB, 924 * MiB},
      {DRIVE_REMOTE, 100 * MiB, 0},
      {DRIVE_REMOVABLE, 50 * MiB, 50 * MiB},
  };
  int N = 0;
  for (const Case &C : Cases) {
    // The counter gives each case an empty folder of its own, so the capacity set here is also the
    // free space.
    insert('G', newMedium("disk" + std::to_string(N++)), C.Type, C.Free);
    MediaInfo *Info = nullptr;
    EXPECT_EQ(KavoGetExtMediaInfo(Me, "G", &Info), DWORD(KAVO_E_EXT_NOT_MOUNTED)) << "unmounted, yet a record";
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->DriveLetter, 'G');
    EXPECT_EQ(uint64_t(Info->TotalBytes), C.Free);
    EXPECT_EQ(uint64_t(Info->FreeBytes), C.Reported) << C.Type << " " << C.Free;
    KavoFreeMediaInfo(Me, Info);
  }
  insert('G', newMedium("mounted"), DRIVE_REMOVABLE, 10 * MiB);
  ASSERT_EQ(KavoInitializeExtMedia(Me, "G", "Small", 0), 0u);
  ASSERT_EQ(mount("G"), 0u);
  MediaInfo *Info = nullptr;
  EXPECT_EQ(KavoGetExtMediaInfo(Me, "G", &Info), 0u);
  // The library file of 4096 bytes is all that counts against the capacity; the empty tape folder
  // takes nothing.
  EXPECT_EQ(uint64_t(Info->FreeBytes), 10 * MiB - 4096);
  KavoFreeMediaInfo(Me, Info);
}

TEST_F(ExtMedia, MountCopiesEveryTapesIndexAndUnmountDropsIt) {
  insert('E', newMedium("card"));
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Holiday", 0), 0u);
  // Tape 1 has its index in one file of the same number. Tape 7 has none; its file goes on after
  // 8192 bytes with a list of index pieces, one to a line, which the mount joins into a single
  // cached index.
  writeFile("E:\\QvxExt\\0001.SDB", std::string(8192, '#'));
  writeFile("E:\\QvxExt\\0001.SSX", std::string(250000, 'i'));
  writeFile("E:\\QvxExt\\0007.SDB", std::string(8192, '#') + "\\QvxExt\\a.SSX\r\n\\QvxExt\\b.SSX\r\n");
  writeFile("E:\\QvxExt\\a.SSX", "first-");
  writeFile("E:\\QvxExt\\b.SSX", "second");
  // The medium has no tape 9, so this cached index belongs to nothing and the mount must clear it
  // away.
  writeFile(cachePath('E', 9), "left over from an earlier mount");

  ASSERT_EQ(mount(), 0u);
  std::string Copy;
  ASSERT_TRUE(readFile(cachePath('E', 1), Copy));
  EXPECT_EQ(Copy, std::string(250000, 'i'));
  ASSERT_TRUE(readFile(cachePath('E', 7), Copy));
  EXPECT_EQ(Copy, "first-second") << "the pieces in the order of the list";
  EXPECT_FALSE(exists(cachePath('E', 9)));

  // Unmounting takes away the cached indexes of both kinds of tape, the copied one and the joined
  // one.
  ASSERT_EQ(KavoUmountExtMedia(Me, "E"), 0u);
  EXPECT_FALSE(exists(cachePath('E', 1)));
  EXPECT_FALSE(exists(cachePath('E', 7)));
}

// The tape and its index are laid out as on the removable medium above, so the drive type alone
// explains why no copy is made.
TEST_F(ExtMedia, AFixedDiskLibraryGetsNoIndexCache) {
  insert('H', newMedium("fixed"), DRIVE_FIXED);
  ASSERT_EQ(KavoInitializeExtMedia(Me, "H", "Archive", 0), 0u);
  writeFile("H:\\QvxExt\\0001.SDB", std::string(8192, '#'));
  writeFile("H:\\QvxExt\\0001.SSX", "index");
  ASSERT_EQ(mount("H"), 0u);
  EXPECT_FALSE(exists(cachePath('H', 1)));
}

TEST_F(ExtMedia, ALibraryIsACabinetThatCanBeRenamed) {
  insert('E', newMedium("card"));
  ASSERT_EQ(KavoInitializeExtMedia(Me, "E", "Holiday", 0), 0u);
  TapelibInfo *Info = nullptr;
  EXPECT_EQ(_KavoGetExtTapelibInfo(Me, LibraryE, &Info), DWORD(KAVO_E_EXT_NOT_MOUNTED));
  // An ID between two letters' libraries is refused as a bad ID, not reported as an unmounted
  // library.
  EXPECT_EQ(_KavoGetExtTapelibInfo(Me, LibraryE + 1, &Info), DWORD(KAVO_E_BAD_TAPELIB_ID));
  ASSERT_EQ(mount(), 0u);
  ASSERT_EQ(_KavoGetExtTapelibInfo(Me, LibraryE, &Info), 0u);
  EXPECT_STREQ(Info->TapelibName, "Holiday");
  EXPECT_EQ(Info->TapelibID, LibraryE);
  EXPECT_EQ(Info->ExtMediaMajor, 2u);
  EXPECT_EQ(std::strlen(Info->KeyCode), 128u);
  KavoFreeTapelib(Me, Info);

  std::string Before;
  ASSERT_TRUE(readFile("E:\\QvxXLib.sdb", Before));
  EXPECT_EQ(_KavoRenameExtTapelib(Me, LibraryE, ""), DWORD(KAVO_E_NAME_EMPTY));
  ASSERT_EQ(_KavoRenameExtTapelib(Me, LibraryE, "Summer"), 0u);
  std::string After;
  ASSERT_TRUE(readFile("E:\\QvxXLib.sdb", After));
  EXPECT_EQ(After.substr(0, 3072), Before.substr(0, 3072));
  // The name field has a fixed width: three digits, a colon, 256 characters padded with blanks and
  // a closing colon make 261. "Summer" therefore needs 250 blanks, and the rest of the record
  // stays where it was.
  EXPECT_EQ(After.substr(3072, 261), "006:Summer" + std::string(250, ' ') + ":");
  EXPECT_EQ(After.substr(3072 + 261), Before.substr(3072 + 261)) << "only the name and its length change";
  EXPECT_STREQ(entry('E').ExtTapelibName, "Summer");
  EXPECT_EQ(entry('E').IsMounted, 1u) << "a renamed library stays mounted";
}

TEST_F(ExtMedia, NetworkPlayerFilesAreComparedAndCopied) {
  insert('E', newMedium("card"));
  ASSERT_TRUE(tableStore().createDirectory("C:\\Vidmora"));
  writeFile("C:\\Vidmora\\player.exe", std::string(5000, 'p'));
  writeFile("C:\\Vidmora\\player.dat", std::string(700, 'd'));
  listPlayerFiles();

  ExtToolInfo Info{};
  ASSERT_EQ(KavoGetExtToolInfo(Me, "E:\\", &Info), 0u);
  EXPECT_EQ(Info.IsPresent, 0u);
  EXPECT_EQ(Info.TotalSize, 0u) << "missing files add nothing";

  ASSERT_EQ(KavoCopyExtTool(Me, "E:"), 0u) << "the player's folder is made on a fresh medium";
  // The first copy made the folder; this outdated file shows that a second copy replaces what is
  // already there. The total afterwards is 5000 + 700 bytes.
  writeFile("E:\\Player\\player.exe", "stale");
  ASSERT_EQ(KavoCopyExtTool(Me, "E:"), 0u);
  ASSERT_EQ(KavoGetExtToolInfo(Me, "E:", &Info), 0u);
  EXPECT_EQ(Info.IsPresent, 1u);
  EXPECT_EQ(Info.IsSizeDifferent, 0u);
  EXPECT_EQ(Info.TotalSize, 5700u);

  writeFile("E:\\Player\\player.dat", "short");
  // The data file now has 5 bytes against 700 installed. One file of another size is enough to set
  // the flag.
  ASSERT_EQ(KavoGetExtToolInfo(Me, "E:", &Info), 0u);
  EXPECT_EQ(Info.IsSizeDifferent, 1u);

  // Drive C is a folder below the machine root, so the installed player can be removed from the
  // host side. The copy then fails when it opens its source.
  std::filesystem::remove_all(std::filesystem::path(Root.path()) / "drives" / "C" / "Vidmora");
  EXPECT_EQ(KavoCopyExtTool(Me, "E:"), DWORD(KAVO_E_EXT_COPY_OPEN));
}

// A file that cannot be opened gives an empty string, which the size check in the test below
// catches.
std::string hostFileBytes(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

TEST_F(ExtMedia, TheFirstPlayerFilesVersionTextsAreCompared) {
  // Two builds of the player that only their version blocks tell apart
  // ("1.0.0.1" and "1.0.0.2"), and a file of the same size without one.
  std::string Files[] = {hostFileBytes(VAULTDB_PLAYER_DIR "/player_v1.so"),
                         hostFileBytes(VAULTDB_PLAYER_DIR "/player_v2.so"), ""};
  ASSERT_GT(Files[0].size(), 0u);
  ASSERT_EQ(Files[0].size(), Files[1].size()) << "the sizes must not tell them apart";
  Files[2].assign(Files[0].size(), 'x');
  insert('E', newMedium("card"));
  ASSERT_TRUE(tableStore().createDirectory("C:\\Vidmora"));
  ASSERT_TRUE(tableStore().createDirectory("E:\\Player"));
  listPlayerFiles();
  // These are indexes into Files and must keep its order.
  enum { V1, V2, Unversioned };
  struct Case {
    const char *What;
    int Installed[2]; // the program, then the data file
    int OnMedium[2];
    DWORD Different;
  };
  // Only the first file of the list, the program, has its version compared: the last case differs
  // in the data file and still reports 0. Two programs without a version block count as equal,
  // while one with and one without count as different.
  const Case Cases[] = {
      {"the same versions", {V1, V2}, {V1, V2}, 0},
      {"an older player on the medium", {V2, V1}, {V1, V1}, 1},
      {"a newer player on the medium", {V1, V1}, {V2, V1}, 1},
      {"a player without a version block on the medium", {V1, V1}, {Unversioned, V1}, 1},
      {"neither with a version block", {Unversioned, V1}, {Unversioned, V1}, 0},
      {"only the data file's versions differ", {V1, V1}, {V1, V2}, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    writeFile("C:\\Vidmora\\player.exe", Files[C.Installed[0]]);
    writeFile("C:\\Vidmora\\player.dat", Files[C.Installed[1]]);
    writeFile("E:\\Player\\player.exe", Files[C.OnMedium[0]]);
    writeFile("E:\\Player\\player.dat", Files[C.OnMedium[1]]);
    ExtToolInfo Info{};
    ASSERT_EQ(KavoGetExtToolInfo(Me, "E:", &Info), 0u);
    EXPECT_EQ(Info.IsPresent, 1u);
    EXPECT_EQ(Info.IsSizeDifferent, 0u);
    EXPECT_EQ(Info.IsVersionDifferent, C.Different);
    // Both files have the same length whichever contents a case picks, so the total is twice that
    // length throughout.
    EXPECT_EQ(Info.TotalSize, 2 * Files[0].size());
  }
}

} // namespace

namespace {

// The first database process of the machine finds media that an earlier
// session left behind.
class ExtFirstProcess : public ExtMediaTest {
protected:
  // The medium and the stale cache have to exist before the base setup starts the database,
  // because the cleanup being tested happens during that start. The base call must stay last.
  void SetUp() override {
    insert('E', newMedium("card"));
    ExtMediaTest::writeFile("E:\\QvxXLib.sdb",
                            buildExtLibraryHeader() + buildExtLibraryRecord({"Left", {2002, 2, 2, 2, 2, 2, 0}, "K"}));
    ASSERT_TRUE(tableStore().createDirectory("E:\\QvxExt"));
    ExtMediaTest::writeFile("E:\\QvxExt\\0004.SDL", ""); // its creator ended before writing it
    // The path is kept for the test, which checks that the file is gone.
    ASSERT_EQ(extCacheFilePath('E', 4, StaleCache), 0u);
    ExtMediaTest::writeFile(StaleCache, "old index");
    ExtMediaTest::SetUp();
  }
  std::string StaleCache;
};

// The test makes no rehash or mount call: the entry is already filled and the leftovers are
// already removed when the database has started.
TEST_F(ExtFirstProcess, FindsEveryLibraryUnmountedAndClearsWhatWasLeft) {
  ExtMediaTableInfo Shown = entry('E');
  EXPECT_STREQ(Shown.ExtTapelibName, "Left");
  EXPECT_EQ(Shown.IsMounted, 0u);
  EXPECT_EQ(Shown.IsMountable, 1u);
  EXPECT_FALSE(exists(StaleCache));
  EXPECT_FALSE(exists("E:\\QvxExt\\0004.SDL")) << "a placeholder nobody holds is gone";
}

} // namespace

namespace {

// One case's machine root with its database, made and dropped on demand.
class OneRoot : public ExtMedia {
public:
  // The base class leaves this function pure virtual; an empty body allows a test to create the
  // fixture as an ordinary object.
  void TestBody() override {}
  // Setup and the entry lookup are protected in the fixture, so public functions pass the calls
  // on.
  void start() { SetUp(); }
  ExtMediaTableInfo entryOf(char Letter) { return entry(Letter); }
  DWORD initialise(const char *Name) {
    insert('E', newMedium("card"));
    return KavoInitializeExtMedia(Me, "e:", Name, 0);
  }
};

} // namespace

// A test program may run its cases one after another in one process, each in
// a machine root of its own: the second root's database makes table locks and
// a media table of its own, rather than using the first root's, now gone.
TEST(ExtMediaRoots, EachMachineRootOfOneProcessGetsTheLibrarysObjectsAnew) {
  {
    // The inner block ends the first root's life, and with it the folder it stands on, before the
    // second is made.
    OneRoot First;
    First.start();
    // A failed ASSERT inside start returns from the setup only, so the test has to ask for it here
    // before going on.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(First.initialise("Holiday"), 0u);
    EXPECT_STREQ(First.entryOf('E').ExtTapelibName, "Holiday");
  }
  OneRoot Second;
  Second.start();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The first root named its library on E "Holiday". An empty name here shows that the second root
  // reads a table of its own, even though both run in one process.
  EXPECT_STREQ(Second.entryOf('E').ExtTapelibName, "") << "the first root's media table";
  ASSERT_EQ(Second.initialise("Garden"), 0u);
  EXPECT_STREQ(Second.entryOf('E').ExtTapelibName, "Garden");
}
