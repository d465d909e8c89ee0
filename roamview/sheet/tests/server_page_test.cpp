// The server capsule page's rules apart from its window: which capsules a
// server's function mask lists, the local name of a server capsule (a
// hostile host name stays inside the temporary folder), the first capsule
// selected, a growing capsule of unknown quality, the checks of the
// destination folder, the base-name choice, and the 30-second busy timer
// on the test clock.
#include "roamview/sheet/busy_timer.h"
#include "roamview/sheet/forward_destination.h"
#include "roamview/sheet/server_entries.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace roamview::sheet {
namespace {

// Reduces the entries to their names, in list order, so that a case can state its expectation as
// plain text.
std::vector<std::string> namesOf(const std::vector<CapsuleEntry> &Entries) {
  std::vector<std::string> Names;
  for (const CapsuleEntry &E : Entries)
    Names.push_back(E.Name);
  return Names;
}

TEST(ServerEntries, TheFunctionMaskDecidesWhichCapsulesAreListed) {
  // The second number is the cabinet, so entry 13 drops out when cabinet 1 is asked for. The mark
  // after it is matched against the mask: N needs 0x01, * needs 0x02, and D is listed under
  // neither.
  const std::vector<std::string> List = {
      "11 1 N N=Evening news", "12 1 * N=Recording now", "13 2 N N=Other cabinet",
      "14 1 N N=",  // no name
      "15 1 N",     // no name part
      "x 1 N N=Not a number", "16 1 D N=Another mark", "17 1 N N=Last one"};
  // With 0x03 both kinds appear in the server's order, not grouped by mark; 0x0C has neither bit,
  // so the list is empty.
  const struct {
    uint32_t Mask;
    std::vector<std::string> Names;
  } Cases[] = {
      {0x01, {"Evening news", "Last one"}},
      {0x02, {"Recording now"}},
      {0x03, {"Evening news", "Recording now", "Last one"}},
      {0x0C, {}},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(namesOf(capsulesOfCabinet(List, 1, C.Mask)), C.Names) << C.Mask;

  // A negative id is accepted, and a name of 600 bytes is shortened without rejecting the entry.
  const auto Entry = parseCapsuleEntry("-5 7 * N=" + std::string(600, 'n'));
  ASSERT_TRUE(Entry);
  EXPECT_EQ(Entry->Id, -5);
  EXPECT_EQ(Entry->Cabinet, 7);
  EXPECT_EQ(Entry->Name.size(), 512u) << "the name is cut at 512 bytes";
  // Spaces at the end belong to the name and are kept. The two failures further down lack the "N="
  // and the id.
  const auto Cabinet = parseCabinetEntry("3 N=Films  ");
  ASSERT_TRUE(Cabinet);
  EXPECT_EQ(Cabinet->Id, 3);
  EXPECT_EQ(Cabinet->Name, "Films  ");
  EXPECT_FALSE(parseCabinetEntry("3 Films"));
  EXPECT_FALSE(parseCabinetEntry("N=Films"));
}

TEST(ServerEntries, AHostileHostNameCannotPlaceAFileOutsideTheTemporaryFolder) {
  tavisk::kernel::test::TempRoot Root;
  ASSERT_TRUE(CreateDirectory("C:\\Temp", nullptr));
  // This folder exists so that a separator left in "inner\\x" would really create a file there and
  // be noticed by the parent check, where a missing folder would only make CreateFile fail.
  ASSERT_TRUE(CreateDirectory("C:\\Temp\\inner", nullptr));
  ASSERT_TRUE(CreateDirectory("C:\\Windows", nullptr)); // where a raw host name would reach
  // Made canonical because it is compared as plain text with the parent of each created file.
  const std::string TempHost = std::filesystem::canonical(Root.path() + "/drives/C/Temp").string();
  // Covers climbing with both kinds of slash, a drive, a network share, a subfolder, characters
  // Windows forbids in names, a control character, a bare "..", and one ordinary name.
  for (const char *Host : {"..\\..\\Windows\\evil", "../../evil", "C:\\evil", "\\\\other\\share", "inner\\x",
                           "a:b*c?d\"e<f>g|h", "tab\there", "..", "server.local"}) {
    const std::string Name = capsuleLocalName("C:\\Temp\\", Host, 42) + ".mpg";
    // Creating the file shows that the cleaned name can also be used, not just that it has no
    // separators.
    HANDLE File = CreateFile(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE) << Host << " -> " << Name;
    CloseHandle(File);
    const auto HostPath = tavisk::kernel::hostPathFromSuitePath(Name);
    ASSERT_TRUE(HostPath) << Name;
    // The parent has to be the temporary folder itself; a folder below it fails as well.
    EXPECT_EQ(std::filesystem::path(*HostPath).parent_path().string(), TempHost) << Host << " -> " << Name;
    // Removed at once, so the walk at the end should find no file at all, and any it does find
    // landed elsewhere.
    EXPECT_TRUE(DeleteFile(Name.c_str())) << Name;
  }
  // An ordinary host name passes unchanged, followed by the capsule id in brackets.
  EXPECT_EQ(capsuleLocalName("C:\\Temp\\", "server.local", 7), "C:\\Temp\\server.local (7)");
  // Only the temporary folder ever holds what was made.
  size_t Outside = 0;
  for (const auto &E : std::filesystem::recursive_directory_iterator(Root.path() + "/drives/C"))
    if (E.is_regular_file())
      ++Outside;
  EXPECT_EQ(Outside, 0u);
}

TEST(ServerEntries, TheRememberedCapsuleIsSelectedFirst) {
  const std::vector<CapsuleEntry> Listed = {{2, 1, 'N', "two"}, {3, 1, 'N', "three"}, {4, 1, 'N', "four"}};
  // The items are tried from the front: 9 is not listed, 4 is, and it wins over the later 3. The
  // result is the index 2 in Listed, not the id.
  EXPECT_EQ(capsuleToSelect(Listed, "<C:\\Temp\\srv (9)><C:\\Temp\\srv (4)><C:\\Temp\\srv (3)>", "C:\\Temp\\", "srv"), 2);
  // An item of another host does not count, and without a match the first row is taken. An empty
  // list gives -1 instead.
  EXPECT_EQ(capsuleToSelect(Listed, "<C:\\Temp\\other (3)>", "C:\\Temp\\", "srv"), 0);
  EXPECT_EQ(capsuleToSelect(Listed, "<C:\\Temp\\srv (3)", "C:\\Temp\\", "srv"), 0) << "an item without its end";
  EXPECT_EQ(capsuleToSelect({}, "<C:\\Temp\\srv (3)>", "C:\\Temp\\", "srv"), -1);
}

TEST(ServerEntries, AGrowingCapsuleOfUnknownQualityHasNoLengthInsteadOfADivisionByZero) {
  // The rate is in bits a second: 1000000 bytes at 4000000 / 8 = 500000 bytes a second last 2
  // seconds, or 2000 ms.
  EXPECT_EQ(growingCapsuleLengthMs(1000000, 4000000), 2000);
  EXPECT_EQ(growingCapsuleLengthMs(1000000, 0), 0);
  // 7 / 8 is 0 in whole bytes, so a check for a rate of zero alone would not be enough.
  EXPECT_EQ(growingCapsuleLengthMs(1000000, 7), 0) << "a rate below one byte a second";
  // At one byte a second the milliseconds exceed the signed range, and the result stops at its
  // maximum.
  EXPECT_EQ(growingCapsuleLengthMs(UINT64_MAX, 8), INT64_MAX);
}

TEST(ForwardDestination, TheVolumeAndTheFreeSpaceDecide) {
  // 2 to the power of 32. The largest FAT32 file is one byte shorter, hence the pair of cases at
  // FourGiB and FourGiB - 1.
  constexpr uint64_t FourGiB = 4294967296ull;
  // An unknown file system, the empty name, is held to the FAT32 limit. On NTFS movie, index and
  // spare bytes may fill the free space exactly, and one byte less refuses. The last two cases
  // would wrap in 64 bits: UINT64_MAX - 10 + 20 becomes 9, and the other sum becomes 0, so a plain
  // addition would accept them.
  const struct {
    const char *FileSystem;
    uint64_t Free, Movie, Index;
    ForwardRefusal Result;
  } Cases[] = {
      {"FAT32", UINT64_MAX / 2, FourGiB, 0, ForwardRefusal::TooLarge},
      {"FAT32", UINT64_MAX / 2, FourGiB - 1, 0, ForwardRefusal::None},
      {"", UINT64_MAX / 2, FourGiB, 0, ForwardRefusal::TooLarge},
      {"NTFS", UINT64_MAX / 2, FourGiB, 0, ForwardRefusal::None},
      {"NTFS", 1000 + 200 + ForwardSpareBytes, 1000, 200, ForwardRefusal::None},
      {"NTFS", 1000 + 200 + ForwardSpareBytes - 1, 1000, 200, ForwardRefusal::NoSpace},
      {"NTFS", UINT64_MAX, UINT64_MAX - 10, 20, ForwardRefusal::NoSpace},
      {"NTFS", UINT64_MAX, UINT64_MAX - ForwardSpareBytes + 1, 0, ForwardRefusal::NoSpace},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(forwardRefusal(C.FileSystem, C.Free, C.Movie, C.Index), C.Result)
        << C.FileSystem << " " << C.Free << " " << C.Movie << " " << C.Index;
}

TEST(ForwardDestination, TheFolderMustBeOneAndItsDriveMustHaveRoom) {
  tavisk::kernel::test::TempRoot Root;
  tavisk::kernel::DriveDefinition Small;
  Small.Letter = 'D';
  Small.HostFolder = "drives/D";
  // With 8 MiB in all, a 3 MiB movie fits along with the spare bytes. One of 5 MiB would fit by
  // itself but not with them, so it is refused.
  Small.Capacity = 8 * 1048576;
  ASSERT_EQ(tavisk::kernel::defineDrive(Small), DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(CreateDirectory("D:\\Capsules", nullptr));
  // A path that exists but is a file must be refused just like a missing one.
  std::ofstream(Root.path() + "/drives/D/file.txt") << "x";

  EXPECT_EQ(checkForwardFolder("D:\\Missing", 1, 1), ForwardRefusal::NoFolder);
  EXPECT_EQ(checkForwardFolder("D:\\file.txt", 1, 1), ForwardRefusal::NoFolder);
  EXPECT_EQ(checkForwardFolder("D:\\Capsules", 3 * 1048576, 0), ForwardRefusal::None);
  EXPECT_EQ(checkForwardFolder("D:\\Capsules\\", 5 * 1048576, 0), ForwardRefusal::NoSpace);
  std::string FileSystem;
  // None of the three last folders exists, so the answer has to come from a parent that does.
  ASSERT_TRUE(folderFileSystem("D:\\Capsules\\not\\made\\yet", FileSystem)) << "asked of shorter paths";
  EXPECT_FALSE(FileSystem.empty());
}

TEST(ForwardDestination, TheFirstNumberWithoutAnyOfItsFilesIsChosen) {
  tavisk::kernel::test::TempRoot Root;
  ASSERT_TRUE(CreateDirectory("C:\\Capsules", nullptr));
  const std::string Folder = Root.path() + "/drives/C/Capsules/";
  // Any one file of a number takes it: the .SDB blocks 0001 and the .MPG blocks 0002, although
  // neither number has its other files.
  std::ofstream(Folder + "0001.SDB") << "x";
  std::ofstream(Folder + "0002.MPG") << "x";
  EXPECT_EQ(chooseBaseName("C:\\Capsules", 1000), "C:\\Capsules\\0003");
  std::ofstream(Folder + "0003-001.smg") << "x"; // names compare without regard to case
  EXPECT_EQ(chooseBaseName("C:\\Capsules\\", 1000), "C:\\Capsules\\0003") << "a small movie has no segments";
  // A movie of 5000000000 bytes is written in segments, so 0003-001.smg now blocks 0003, which the
  // 1000-byte movie could still use.
  EXPECT_EQ(chooseBaseName("C:\\Capsules\\", 5000000000ull), "C:\\Capsules\\0004");
  // 0004 and 0005 are each taken by another kind of companion file, which leaves 0006.
  std::ofstream(Folder + "0004.SCX") << "x";
  std::ofstream(Folder + "0005.SSX") << "x";
  EXPECT_EQ(chooseBaseName("C:\\Capsules", 5000000000ull), "C:\\Capsules\\0006");
}

LRESULT CALLBACK busyPageProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) { return DefWindowProc(W, Message, Wp, Lp); }

// The wait runs on a clock the test moves by hand, so the limit is checked to the millisecond
// without real waiting. busy() starts or restarts the time, ready() ends it, and timedOut() ends
// it only for the timer's own id while still busy.
TEST(BusyTimerTest, ThirtySecondsWithoutACompletionCodeEndTheWait) {
  tavisk::kernel::test::TempRoot Root;
  WNDCLASS Class{};
  Class.lpfnWndProc = busyPageProc;
  Class.lpszClassName = "BusyServerPage";
  RegisterClass(&Class);
  HWND Page = CreateWindow("BusyServerPage", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(Page);
  // Rate 0 stops the clock; from here time passes only through stepMonotonicClock, which counts
  // nanoseconds, so 29999LL * 1000000 is 29.999 seconds.
  tavisk::kernel::setMonotonicClockRate(0);
  MSG Msg{};
  // Takes the timer message out of the queue and leaves it in Msg, whose wParam is the id handed
  // to timedOut() below.
  auto timerDue = [&] { return PeekMessage(&Msg, Page, WM_TIMER, WM_TIMER, PM_REMOVE) != FALSE; };
  {
    // The inner block ends the timer's life before the page window it belongs to is destroyed.
    BusyTimer Timer(Page);
    Timer.busy();
    tavisk::kernel::stepMonotonicClock(29999LL * 1000000);
    EXPECT_FALSE(timerDue());
    Timer.busy(); // a new request starts the 30 seconds again
    tavisk::kernel::stepMonotonicClock(29999LL * 1000000);
    EXPECT_FALSE(timerDue());
    // One more millisecond makes 30 seconds since the second busy(), though almost 60 since the
    // first.
    tavisk::kernel::stepMonotonicClock(1000000);
    ASSERT_TRUE(timerDue());
    // A foreign id must leave the wait as it is; the next line proves that it did.
    EXPECT_FALSE(Timer.timedOut(7)) << "another timer of the page";
    EXPECT_TRUE(Timer.isBusy());
    EXPECT_TRUE(Timer.timedOut(Msg.wParam));
    EXPECT_FALSE(Timer.isBusy());
    tavisk::kernel::stepMonotonicClock(60000LL * 1000000);
    EXPECT_FALSE(timerDue()) << "stopped once it ran out";

    Timer.busy();
    Timer.ready(); // the completion code came
    tavisk::kernel::stepMonotonicClock(60000LL * 1000000);
    EXPECT_FALSE(timerDue());
    // The id is the right one here, so only the ready state can make this false. Such a message
    // may already be in the queue when the completion code arrives.
    EXPECT_FALSE(Timer.timedOut(BusyTimerId)) << "a late timer message after ready is ignored";
  }
  // The clock is shared by the whole process, so it is given back for the tests that follow.
  tavisk::kernel::clearTestMonotonicClock();
  DestroyWindow(Page);
}

} // namespace
} // namespace roamview::sheet
