// Drive letters: the default table, types and volumes, capacity caps and
// read-only (CD-ROM) drives.
#include "platform/kernel/internal/drives.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "support/k2_files.h"
#include "support/temp_root.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace tavisk::kernel;
using namespace tavisk::kernel::test;

namespace {

// Gives each test a machine root of its own, so the drive table that one test rewrites is not the
// one the next test starts from.
class DrivesTest : public ::testing::Test {
protected:
  // Returns the code of defineDrive instead of checking it, so that tests can expect refusals as
  // well. A relative Folder such as "media/E" ends up below the machine root. The serial is the
  // same for each drive defined here, which lets tests compare it exactly.
  DWORD define(char Letter, const std::string &Folder, UINT Type, uint64_t Capacity = 0,
               const std::string &Label = "") {
    DriveDefinition D;
    D.Letter = Letter;
    D.HostFolder = Folder;
    D.Type = Type;
    D.Capacity = Capacity;
    D.Label = Label;
    D.Serial = 0xC0FFEE01;
    return defineDrive(D);
  }
  TempRoot Root;
};

TEST_F(DrivesTest, AFreshRootHasCInsideItAndZAtTheHostRoot) {
  // Bit 0 stands for A, so C is bit 2 and Z is bit 25.
  EXPECT_EQ(GetLogicalDrives(), (1u << ('C' - 'A')) | (1u << ('Z' - 'A')));
  char Buffer[16];
  // Filled with 'x' so that the zeros compared below must have been written by the call.
  std::memset(Buffer, 'x', sizeof Buffer);
  // Each root takes four bytes with its zero, which makes 8; the zero that closes the list is not
  // counted on success. The call with a buffer of 8 returns 9, because the size needed does
  // include it.
  EXPECT_EQ(GetLogicalDriveStrings(sizeof Buffer, Buffer), 8u);
  // The length is given because the text has zeros inside; without it the string would end after
  // "C:\".
  EXPECT_EQ(std::string(Buffer, 9), std::string("C:\\\0Z:\\\0\0", 9));
  EXPECT_EQ(GetLogicalDriveStrings(8, Buffer), 9u); // too small: the size needed
  EXPECT_TRUE(hostExists(Root.path() + "/drives/C"));
  EXPECT_EQ(hostPathFromSuitePath("Z:\\etc").value(), "/etc");
}

TEST_F(DrivesTest, DriveTypesOfRootsAndOfWhatIsNoRoot) {
  ASSERT_EQ(define('E', "media/E", DRIVE_REMOVABLE), ERROR_SUCCESS);
  // Writing a file first makes the folder exist. A CD-ROM drive over a missing folder is refused,
  // as the definition of G below shows, whereas the folder of a removable drive is made.
  writeHostFile(Root.path() + "/cd/disc.txt", "x");
  ASSERT_EQ(define('F', Root.path() + "/cd", DRIVE_CDROM), ERROR_SUCCESS);
  ASSERT_EQ(define('N', Root.path() + "/cd", DRIVE_REMOTE), ERROR_SUCCESS);
  // A root may be given in lower case, without its backslash or with a forward slash. A folder
  // below a root answers the same as the undefined letter Q, although drive C exists.
  struct Case {
    const char *Root;
    UINT Type;
  } Cases[] = {
      {"C:\\", DRIVE_FIXED},       {"c:", DRIVE_FIXED},           {"Z:/", DRIVE_FIXED},
      {"E:\\", DRIVE_REMOVABLE},   {"F:\\", DRIVE_CDROM},         {"N:\\", DRIVE_REMOTE},
      {"Q:\\", DRIVE_NO_ROOT_DIR}, {"C:\\Temp\\", DRIVE_NO_ROOT_DIR}, {"", DRIVE_NO_ROOT_DIR},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(GetDriveType(C.Root), C.Type) << C.Root;
  EXPECT_EQ(GetDriveType(nullptr), static_cast<UINT>(DRIVE_FIXED)); // the current directory's drive
  EXPECT_TRUE(hostExists(Root.path() + "/media/E")); // a removable drive's folder is made
  EXPECT_EQ(define('G', Root.path() + "/nowhere", DRIVE_CDROM), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(define('1', "x", DRIVE_FIXED), static_cast<DWORD>(ERROR_INVALID_DRIVE));
  EXPECT_EQ(define('H', "x", DRIVE_RAMDISK), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DrivesTest, TheTableIsAProfileFileThatRemovalAndRedefinitionRewrite) {
  ASSERT_EQ(define('E', "media/E", DRIVE_REMOVABLE, 4096, "TAPES"), ERROR_SUCCESS);
  // The whole file is compared, so the order of sections and keys, the CRLF line ends and the
  // number formats are all fixed here. E stands between C and Z although it was defined last. The
  // test did not choose the serials of C and Z, so it takes them from the table.
  EXPECT_EQ(readHostBytes(Root.path() + "/drives/drives.ini"),
            "[C]\r\nPath=drives/C\r\nType=fixed\r\nLabel=\r\nSerial=" +
                [&] {
                  // Eight hexadecimal digits and the closing zero.
                  char Hex[9];
                  std::snprintf(Hex, sizeof Hex, "%08X", findDrive('C')->Serial);
                  return std::string(Hex);
                }() +
                "\r\nCapacity=0\r\n"
                "[E]\r\nPath=media/E\r\nType=removable\r\nLabel=TAPES\r\nSerial=C0FFEE01\r\nCapacity=4096\r\n"
                "[Z]\r\nPath=/\r\nType=fixed\r\nLabel=\r\nSerial=" +
                [&] {
                  char Hex[9];
                  std::snprintf(Hex, sizeof Hex, "%08X", findDrive('Z')->Serial);
                  return std::string(Hex);
                }() +
                "\r\nCapacity=0\r\n");
  // The letter may be given in lower case; the second call then finds no such drive any more.
  EXPECT_EQ(removeDrive('z'), ERROR_SUCCESS);
  EXPECT_EQ(removeDrive('Z'), static_cast<DWORD>(ERROR_INVALID_DRIVE));
  EXPECT_EQ(GetLogicalDrives(), (1u << ('C' - 'A')) | (1u << ('E' - 'A')));
  // Written by hand (as by another process): read again at the next call.
  writeHostFile(Root.path() + "/drives/drives.ini", "[K]\nPath=/tmp\nType=cdrom\nLabel=DISC\n");
  // The file is the whole table: with only [K] in it, C and E are gone. Plain LF line ends and
  // missing Serial and Capacity keys are accepted.
  EXPECT_EQ(GetLogicalDrives(), 1u << ('K' - 'A'));
  EXPECT_EQ(GetDriveType("K:\\"), static_cast<UINT>(DRIVE_CDROM));
  EXPECT_EQ(writeDefaultDrives(), ERROR_SUCCESS);
  EXPECT_EQ(GetLogicalDrives(), (1u << ('C' - 'A')) | (1u << ('Z' - 'A')));
  DriveDefinition Bad;
  Bad.Letter = 'B';
  // Written into the table as it stands, this folder would end its own Path line and begin another
  // [C] section, so the definition must be refused.
  Bad.HostFolder = "x\n[C]\nPath=/";
  EXPECT_EQ(defineDrive(Bad), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DrivesTest, VolumeInformationGivesLabelSerialAndFileSystem) {
  ASSERT_EQ(define('E', "media/E", DRIVE_REMOVABLE, 0, "TAPES"), ERROR_SUCCESS);
  char Label[32], FileSystem[16];
  DWORD Serial = 0, MaxName = 0, Flags = 0;
  ASSERT_TRUE(GetVolumeInformation("E:\\", Label, sizeof Label, &Serial, &MaxName, &Flags, FileSystem,
                                   sizeof FileSystem));
  EXPECT_STREQ(Label, "TAPES");
  EXPECT_EQ(Serial, 0xC0FFEE01u);
  EXPECT_EQ(MaxName, 255u);
  EXPECT_STREQ(FileSystem, "NTFS");
  EXPECT_EQ(Flags & FILE_CASE_SENSITIVE_SEARCH, 0u);
  // "TAPES" needs six bytes with its zero, and three are offered.
  EXPECT_FALSE(GetVolumeInformation("E:\\", Label, 3, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  // Unlike GetDriveType, this call insists on the closing backslash. A well-formed root of an
  // undefined drive, as Q below, gets a different error.
  EXPECT_FALSE(GetVolumeInformation("E:", Label, sizeof Label, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(GetVolumeInformation("Q:\\", Label, sizeof Label, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// The file system a drive names is the host's under its folder: what keeps
// long names, large files and access rights answers "NTFS", vfat "FAT32".
TEST_F(DrivesTest, TheFileSystemNameFollowsTheHostFileSystemUnderTheFolder) {
  // These rows call the mapping directly, so they do not depend on which file systems the test
  // host has.
  struct Case {
    long long Type;
    const char *Name;
  };
  const Case Cases[] = {{0xEF53, "NTFS"},     {0x58465342, "NTFS"}, {0x9123683E, "NTFS"},
                        {0x01021994, "NTFS"}, {0x4d44, "FAT32"},    {0x2011BAB0, "exFAT"}};
  for (const Case &C : Cases)
    EXPECT_STREQ(fileSystemNameOfType(C.Type), C.Name) << std::hex << C.Type;

  // The real host: the root's folder (ext4 here, or whatever the temporary
  // folder lies on) and /dev/shm (tmpfs); a folder not made yet answers by
  // the folder it would be made in.
  ASSERT_EQ(define('E', "/dev/shm", DRIVE_FIXED), ERROR_SUCCESS);
  ASSERT_EQ(define('G', "media/not/made/yet", DRIVE_REMOVABLE), ERROR_SUCCESS);
  char FileSystem[16];
  for (const char *Root : {"C:\\", "E:\\", "G:\\"}) {
    SCOPED_TRACE(Root);
    ASSERT_TRUE(GetVolumeInformation(Root, nullptr, 0, nullptr, nullptr, nullptr, FileSystem, sizeof FileSystem));
    EXPECT_STREQ(FileSystem, "NTFS");
  }

  // A drive whose folder lies on vfat.
  const std::string Fat = Root.path() + "/media/fat";
  // The lambda below captures nothing and can reach the folder only through a static. It is
  // assigned separately because a static's initialiser runs once, while each run of the test has a
  // new root.
  static std::string FatFolder;
  FatFolder = Fat;
  ASSERT_EQ(define('F', Fat, DRIVE_REMOVABLE), ERROR_SUCCESS);
  // Paths that begin with the folder of F answer as vfat and the rest as 0xEF53. Asking for both F
  // and E under the same hook shows that each drive's own folder is looked up.
  hostCalls().fileSystemType = [](const char *Path) -> long long {
    return std::string(Path).rfind(FatFolder, 0) == 0 ? 0x4d44 : 0xEF53;
  };
  EXPECT_TRUE(GetVolumeInformation("F:\\", nullptr, 0, nullptr, nullptr, nullptr, FileSystem, sizeof FileSystem));
  EXPECT_STREQ(FileSystem, "FAT32");
  EXPECT_TRUE(GetVolumeInformation("E:\\", nullptr, 0, nullptr, nullptr, nullptr, FileSystem, sizeof FileSystem));
  EXPECT_STREQ(FileSystem, "NTFS");
  // The host cannot tell: no answer.
  hostCalls().fileSystemType = [](const char *) -> long long {
    // The errno left here is what the caller gets to see, turned into ERROR_ACCESS_DENIED.
    errno = EACCES;
    return -1;
  };
  EXPECT_FALSE(GetVolumeInformation("F:\\", nullptr, 0, nullptr, nullptr, nullptr, FileSystem, sizeof FileSystem));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // This fixture has no TearDown that restores the host calls, so the test does it itself. The
  // checks after the first hook are EXPECTs for that reason: a failing ASSERT would return before
  // this line and leave the hook in place.
  restoreHostCalls();
}

TEST_F(DrivesTest, ACappedDriveReportsItsCapacityAndRefusesToGrowPastIt) {
  ASSERT_EQ(define('E', "media/E", DRIVE_REMOVABLE, 10000), ERROR_SUCCESS);
  // ASSERT_TRUE returns from the function it stands in, which must therefore return void; the
  // figures come back through the references. The space free to the caller and the total free
  // space must agree.
  auto Space = [](ULONGLONG &Free, ULONGLONG &Total) {
    ULARGE_INTEGER F{}, T{}, TF{};
    ASSERT_TRUE(GetDiskFreeSpaceEx("E:\\", &F, &T, &TF));
    EXPECT_EQ(F.QuadPart, TF.QuadPart);
    Free = F.QuadPart;
    Total = T.QuadPart;
  };
  ULONGLONG Free = 0, Total = 0;
  Space(Free, Total);
  EXPECT_EQ(Total, 10000u);
  EXPECT_EQ(Free, 10000u);

  HANDLE F = CreateFile("E:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(F, INVALID_HANDLE_VALUE);
  std::string Block(4000, 'b');
  DWORD Done = 0;
  ASSERT_TRUE(WriteFile(F, Block.data(), 4000, &Done, nullptr));
  ASSERT_TRUE(WriteFile(F, Block.data(), 4000, &Done, nullptr));
  Space(Free, Total);
  EXPECT_EQ(Free, 2000u);
  // The file holds 8000 of 10000 bytes, and another 4000 would end at 12000. The write is refused
  // whole: the 2000 bytes that would still fit are not written, and Done is 0.
  EXPECT_FALSE(WriteFile(F, Block.data(), 4000, &Done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(Done, 0u);
  // Overwriting in place takes no room; growing to exactly the cap is fine.
  SetFilePointer(F, 0, nullptr, FILE_BEGIN);
  EXPECT_TRUE(WriteFile(F, Block.data(), 4000, &Done, nullptr));
  // Moving the pointer past the cap takes no room and is not checked here; it is SetEndOfFile that
  // would grow the file to 12000 and fails.
  SetFilePointer(F, 12000, nullptr, FILE_BEGIN);
  EXPECT_FALSE(SetEndOfFile(F));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  SetFilePointer(F, 10000, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(F));
  EXPECT_EQ(GetFileSize(F, nullptr), 10000u);
  CloseHandle(F);

  // A copy that does not fit leaves nothing behind.
  EXPECT_TRUE(DeleteFile("E:\\data.bin"));
  // At 12000 bytes the file exceeds the cap of 10000 even with E empty. It is written through the
  // host path, straight into the folder of C.
  writeHostFile(Root.path() + "/drives/C/big.bin", std::string(12000, 'x'));
  EXPECT_FALSE(CopyFile("C:\\big.bin", "E:\\big.bin", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(GetFileAttributes("E:\\big.bin"), INVALID_FILE_ATTRIBUTES);
  DWORD Sectors = 0, Bytes = 0, FreeClusters = 0, Clusters = 0;
  ASSERT_TRUE(GetDiskFreeSpace("E:\\", &Sectors, &Bytes, &FreeClusters, &Clusters));
  EXPECT_EQ(Sectors * Bytes, 4096u);
  // Only whole clusters count: 10000 / 4096 gives 2, and the remaining 1808 bytes do not appear.
  EXPECT_EQ(Clusters, 10000u / 4096u);
}

TEST_F(DrivesTest, ACdRomDriveReadsButRefusesEveryChange) {
  writeHostFile(Root.path() + "/cd/Disc/track.txt", "on the disc");
  ASSERT_EQ(define('F', Root.path() + "/cd", DRIVE_CDROM, 0, "DISC"), ERROR_SUCCESS);
  // The names differ in case from those on the host and still find the file.
  EXPECT_EQ(readSuiteFile("F:\\disc\\TRACK.txt"), "on the disc");
  EXPECT_NE(GetFileAttributes("F:\\Disc\\track.txt") & FILE_ATTRIBUTE_READONLY, 0u);
  // Each change is wrapped in a call that returns BOOL, so one loop can check them all. Opening an
  // existing file for writing answers ERROR_ACCESS_DENIED, in keeping with the read-only attribute
  // checked above, while the other changes answer ERROR_WRITE_PROTECT.
  struct Case {
    const char *Label;
    std::function<BOOL()> Call;
    DWORD Error;
  } Cases[] = {
      {"open for writing",
       [] {
         HANDLE H = CreateFile("F:\\Disc\\track.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         return H != INVALID_HANDLE_VALUE;
       },
       ERROR_ACCESS_DENIED},
      {"create",
       [] {
         HANDLE H = CreateFile("F:\\Disc\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
         return H != INVALID_HANDLE_VALUE;
       },
       ERROR_WRITE_PROTECT},
      {"delete", [] { return DeleteFile("F:\\Disc\\track.txt"); }, ERROR_WRITE_PROTECT},
      {"make a folder", [] { return CreateDirectory("F:\\New", nullptr); }, ERROR_WRITE_PROTECT},
      {"copy onto", [] { return CopyFile("F:\\Disc\\track.txt", "F:\\copy.txt", FALSE); }, ERROR_WRITE_PROTECT},
      {"rename", [] { return MoveFile("F:\\Disc\\track.txt", "F:\\Disc\\t.txt"); }, ERROR_WRITE_PROTECT},
      {"attributes", [] { return SetFileAttributes("F:\\Disc\\track.txt", 0); }, ERROR_WRITE_PROTECT},
      {"profile", [] { return WritePrivateProfileString("a", "b", "c", "F:\\x.ini"); }, ERROR_WRITE_PROTECT},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Label);
    // Cleared so that the code left by the row before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(C.Call());
    EXPECT_EQ(GetLastError(), C.Error);
  }
  char FileSystem[8];
  DWORD Flags = 0;
  ASSERT_TRUE(GetVolumeInformation("F:\\", nullptr, 0, nullptr, nullptr, &Flags, FileSystem, sizeof FileSystem));
  EXPECT_STREQ(FileSystem, "CDFS");
  EXPECT_NE(Flags & FILE_READ_ONLY_VOLUME, 0u);
  ULARGE_INTEGER Free{};
  // A folder below the root will do for this call. The free space is 0 whatever room the host has
  // under the folder.
  ASSERT_TRUE(GetDiskFreeSpaceEx("F:\\Disc", &Free, nullptr, nullptr));
  EXPECT_EQ(Free.QuadPart, 0u);
}

} // namespace
