// CreateFile and the handle calls, name operations, attributes, folder
// listings and share modes within one process; faults injected through the
// host-call table.
#include "platform/kernel/internal/drives.h"
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/wildcard.h"
#include "platform/kernel/kernel.h"
#include "support/k2_files.h"
#include "support/temp_root.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace tavisk::kernel;
using namespace tavisk::kernel::test;

namespace {

// Gives each test a fresh machine root whose drive C holds one known file. Tests work through
// suite paths such as "C:\Dir\Five.txt" and look at the result through the host path in C.
class FilesTest : public ::testing::Test {
protected:
  // Root is a member and so is built before SetUp runs; drive C therefore already lies in the
  // temporary folder. Many checks below count on the five bytes written here.
  void SetUp() override {
    C = Root.path() + "/drives/C";
    writeHostFile(C + "/Dir/Five.txt", "12345");
  }
  // Runs even when a failed ASSERT has ended the test early, so a fault injected by one test does
  // not reach the next.
  void TearDown() override { restoreHostCalls(); }

  TempRoot Root;
  std::string C;
};

// Closes a handle at scope end.
struct Handle {
  HANDLE H;
  explicit Handle(HANDLE H) : H(H) {}
  // A test that closes the handle itself must set H to INVALID_HANDLE_VALUE afterwards, or it is
  // closed twice. Copying a Handle would have the same effect, since both copies would close it.
  ~Handle() {
    if (H != INVALID_HANDLE_VALUE)
      CloseHandle(H);
  }
  bool valid() const { return H != INVALID_HANDLE_VALUE; }
};

// Returns 0xFFFFFFFF when the file's data cannot be had, which is the mark that DispositionCase
// uses for no file. Only the low half of the size is read, enough for the few bytes written here.
DWORD sizeOf(const char *Path) {
  WIN32_FILE_ATTRIBUTE_DATA Data;
  return GetFileAttributesEx(Path, GetFileExInfoStandard, &Data) ? Data.nFileSizeLow : 0xFFFFFFFFu;
}

struct DispositionCase {
  DWORD Disposition;
  bool Exists;      // the file is there before the call
  bool Opens;       // a handle comes back
  DWORD LastError;  // after the call
  DWORD SizeAfter;  // 0xFFFFFFFF: no file
};

// Each disposition comes twice, first without the file and then with one of 5 bytes. CREATE_ALWAYS
// and OPEN_ALWAYS succeed on an existing file and still leave ERROR_ALREADY_EXISTS; only the size
// tells them apart, 0 after the first and 5 after the second.
const DispositionCase DispositionCases[] = {
    {CREATE_NEW, false, true, ERROR_SUCCESS, 0},
    {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 5},
    {CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
    {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
    {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0xFFFFFFFFu},
    {OPEN_EXISTING, true, true, ERROR_SUCCESS, 5},
    {OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
    {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 5},
    {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0xFFFFFFFFu},
    {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
};

TEST_F(FilesTest, CreationDispositionsOpenCreateTruncateAndReportAsThePlatformDoes) {
  for (const DispositionCase &Case : DispositionCases) {
    SCOPED_TRACE(testing::Message() << "disposition " << Case.Disposition << (Case.Exists ? " existing" : " new"));
    const char *Path = "C:\\Dir\\target.bin";
    // Removes what the row before left. It may fail when there is nothing to remove, which is why
    // its result is not checked.
    DeleteFile(Path);
    if (Case.Exists) {
      ASSERT_TRUE(writeSuiteFile(Path, "abcde"));
    }
    // A value that no row expects: rows with ERROR_SUCCESS pass only if CreateFile itself resets
    // the last error.
    SetLastError(0xDEAD);
    Handle F(CreateFile(Path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, Case.Disposition, FILE_ATTRIBUTE_NORMAL,
                        nullptr));
    EXPECT_EQ(F.valid(), Case.Opens);
    EXPECT_EQ(GetLastError(), Case.LastError);
    CloseHandle(F.H);
    // The handle is closed already; this keeps the destructor from closing it again.
    F.H = INVALID_HANDLE_VALUE;
    EXPECT_EQ(sizeOf(Path), Case.SizeAfter);
  }
  // In a folder that does not exist every disposition says the path is missing.
  for (DWORD D = CREATE_NEW; D <= TRUNCATE_EXISTING; ++D) {
    // The loop relies on the five dispositions having consecutive values, from CREATE_NEW as 1 to
    // TRUNCATE_EXISTING as 5.
    Handle F(CreateFile("C:\\NoDir\\x", GENERIC_WRITE, 0, nullptr, D, 0, nullptr));
    EXPECT_FALSE(F.valid());
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND) << D;
  }
  // Truncating needs write access; a folder is no file.
  EXPECT_EQ(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateFile("C:\\Dir", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FilesTest, ReadWriteAndTheFilePointer) {
  Handle F(CreateFile("C:\\Dir\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(F.valid());
  DWORD N = 0;
  ASSERT_TRUE(WriteFile(F.H, "hello world", 11, &N, nullptr));
  EXPECT_EQ(N, 11u);
  // Five back from the end of 11 bytes is 6, where "world" begins.
  EXPECT_EQ(SetFilePointer(F.H, -5, nullptr, FILE_END), 6u);
  char Buf[16] = {};
  ASSERT_TRUE(ReadFile(F.H, Buf, sizeof Buf, &N, nullptr));
  EXPECT_EQ(std::string(Buf, N), "world");
  // At the end: success with nothing read.
  ASSERT_TRUE(ReadFile(F.H, Buf, sizeof Buf, &N, nullptr));
  EXPECT_EQ(N, 0u);

  // An offset given in OVERLAPPED reads there and moves the pointer past it.
  OVERLAPPED Ov{};
  // Three bytes from offset 2 of "hello world" are "llo". The pointer stood at 11 and is 5
  // afterwards, which is 2 + 3.
  Ov.Offset = 2;
  ASSERT_TRUE(ReadFile(F.H, Buf, 3, &N, &Ov));
  EXPECT_EQ(std::string(Buf, N), "llo");
  LARGE_INTEGER Zero{}, Pos{};
  ASSERT_TRUE(SetFilePointerEx(F.H, Zero, &Pos, FILE_CURRENT));
  EXPECT_EQ(Pos.QuadPart, 5);
  // Offset 11 is exactly the end. With an OVERLAPPED this is a failure with ERROR_HANDLE_EOF,
  // whereas the plain read at the end above succeeded with 0 bytes.
  Ov.Offset = 11;
  EXPECT_FALSE(ReadFile(F.H, Buf, 3, &N, &Ov));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);

  // Before the start is refused and leaves the pointer alone.
  EXPECT_EQ(SetFilePointer(F.H, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(F.H, 0, nullptr, FILE_CURRENT), 11u); // the EOF read moved it to 11

  // Past the end, then SetEndOfFile grows; back, and it cuts.
  LONG High = 1;
  // High carries the upper 32 bits in and out, so the target is 4 GiB plus 16 bytes. The return
  // value is only the low half, 16.
  EXPECT_EQ(SetFilePointer(F.H, 16, &High, FILE_BEGIN), 16u);
  EXPECT_EQ(High, 1);
  ASSERT_TRUE(SetEndOfFile(F.H));
  DWORD SizeHigh = 0;
  EXPECT_EQ(GetFileSize(F.H, &SizeHigh), 16u);
  EXPECT_EQ(SizeHigh, 1u);
  SetFilePointer(F.H, 4, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(F.H));
  LARGE_INTEGER Size{};
  ASSERT_TRUE(GetFileSizeEx(F.H, &Size));
  EXPECT_EQ(Size.QuadPart, 4);
  EXPECT_TRUE(FlushFileBuffers(F.H));
}

TEST_F(FilesTest, AccessTheHandleLacksIsRefused) {
  // Both handles share reading and writing, otherwise the second open would already be refused and
  // the access checks below would not be reached.
  Handle R(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      0, nullptr));
  Handle W(CreateFile("C:\\Dir\\Five.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      0, nullptr));
  ASSERT_TRUE(R.valid() && W.valid());
  char Buf[4];
  // Starts at 7 so that the 0 expected below must come from the failing call.
  DWORD N = 7;
  EXPECT_FALSE(WriteFile(R.H, "x", 1, &N, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(N, 0u);
  EXPECT_FALSE(ReadFile(W.H, Buf, 4, &N, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(R.H));
  // Flushing counts as a use of write access, which R was not opened with.
  EXPECT_FALSE(FlushFileBuffers(R.H));
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x7FF0), Buf, 4, &N, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Two opens of the same file, one after the other, and whether the second succeeds. The first must
// always succeed, since nothing else has the file open.
struct ShareCase {
  const char *Label;
  DWORD FirstAccess, FirstShare;
  DWORD SecondAccess, SecondShare;
  bool SecondOpens;
};

constexpr DWORD RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD ShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The test works both ways: the first handle must share what the second asks for, and the second
// must share what the first already has. In "reader refusing writers after a writer" the first
// shares reads and writes, but the second does not share writes while the first holds write
// access, so it is refused.
const ShareCase ShareCases[] = {
    {"readers sharing reads", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
    {"writer after a reader that shares only reads", GENERIC_READ, FILE_SHARE_READ, RW, ShareRW, false},
    {"reader refusing writers after a writer", RW, ShareRW, GENERIC_READ, FILE_SHARE_READ, false},
    {"anything after an exclusive reader", GENERIC_READ, 0, GENERIC_READ, ShareAll, false},
    {"writers sharing everything", RW, ShareRW, RW, ShareRW, true},
    {"attribute-only handles impose nothing", FILE_READ_ATTRIBUTES, 0, RW, 0, true},
    {"attribute-only opens need nothing", RW, 0, FILE_READ_ATTRIBUTES, 0, true},
    {"not sharing delete after a deleter", DELETE | GENERIC_READ, ShareAll, GENERIC_READ, ShareRW, false},
    {"deleter after a handle that shares delete", GENERIC_READ, ShareAll, DELETE, ShareAll, true},
};

TEST_F(FilesTest, ShareModesBetweenHandlesFollowAccessAndSharing) {
  for (const ShareCase &Case : ShareCases) {
    SCOPED_TRACE(Case.Label);
    // Both handles close at the end of each round, so every row starts with the file not open.
    Handle First(CreateFile("C:\\Dir\\Five.txt", Case.FirstAccess, Case.FirstShare, nullptr, OPEN_EXISTING, 0,
                            nullptr));
    ASSERT_TRUE(First.valid());
    SetLastError(0);
    // The other spelling is deliberate: sharing belongs to the file, not to the name it was opened
    // by.
    Handle Second(CreateFile("c:\\dir\\five.TXT", Case.SecondAccess, Case.SecondShare, nullptr, OPEN_EXISTING, 0,
                             nullptr));
    EXPECT_EQ(Second.valid(), Case.SecondOpens);
    if (!Case.SecondOpens) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
  }
  // Closing the first handle lifts its refusal.
  {
    Handle Exclusive(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
  }
  Handle After(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(After.valid());
  // Closed here and not at scope end, because the next check needs the last handle to be gone.
  CloseHandle(After.H);
  After.H = INVALID_HANDLE_VALUE;
  // The last handle takes the file's lock file with it.
  EXPECT_TRUE(std::filesystem::is_empty(Root.path() + "/run/share"));
}

TEST_F(FilesTest, ExclusiveHandlesExcludeEachOtherWhileLockFilesComeAndGo) {
  // Threads open and close one file exclusively as fast as they can. Each
  // close may remove the file's lock file while another thread is about to
  // use it; never may two handles be open at once.
  std::atomic<int> Holders{0}, Overlaps{0}, Opens{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 8; ++T) {
    Threads.emplace_back([&] {
      for (int I = 0; I < 300; ++I) {
        HANDLE H = CreateFile("C:\\Dir\\Five.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
        // Being refused is the usual outcome while another thread holds the file, so it is not
        // counted as an error.
        if (H == INVALID_HANDLE_VALUE)
          continue;
        ++Opens;
        // Holders goes up after the open and down before the close, so it counts only handles that
        // are really open. A value other than 1 here means that two were open together.
        if (++Holders != 1)
          ++Overlaps;
        // Gives other threads a chance to run while the handle is open, so that an overlap would
        // be likely to show.
        std::this_thread::yield();
        --Holders;
        CloseHandle(H);
      }
    });
  }
  for (std::thread &T : Threads)
    T.join();
  EXPECT_EQ(Overlaps.load(), 0);
  // Without this the test would also pass if every open were refused.
  EXPECT_GT(Opens.load(), 0);
}

TEST_F(FilesTest, ARefusedCreateAlwaysLeavesTheContentsAlone) {
  Handle Holder(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // CREATE_ALWAYS empties the file when it succeeds. The share check has to come before that, or
  // the contents would be lost although the call fails.
  EXPECT_EQ(CreateFile("C:\\Dir\\Five.txt", GENERIC_WRITE, ShareAll, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(readHostBytes(C + "/Dir/Five.txt"), "12345");
}

TEST_F(FilesTest, DeleteFollowsShareModesReadOnlyAndKinds) {
  {
    // Shares reading and writing but not deleting, which is enough to refuse the delete. The next
    // block adds FILE_SHARE_DELETE, and the delete succeeds with the handle still open.
    Handle Open(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, ShareRW, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(DeleteFile("C:\\Dir\\Five.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  {
    Handle Open(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(DeleteFile("C:\\Dir\\Five.txt"));
  }
  writeHostFile(C + "/Dir/ro.txt", "x");
  ASSERT_TRUE(SetFileAttributes("C:\\Dir\\ro.txt", FILE_ATTRIBUTE_READONLY));
  // Five.txt was deleted in the block above, so its row now stands for a missing file in an
  // existing folder. A missing folder answers with a different code.
  struct Case {
    const char *Path;
    DWORD Error;
  } Cases[] = {
      {"C:\\Dir\\ro.txt", ERROR_ACCESS_DENIED},
      {"C:\\Dir", ERROR_ACCESS_DENIED},
      {"C:\\Dir\\Five.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\Gone\\Five.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Path);
    EXPECT_FALSE(DeleteFile(K.Path));
    EXPECT_EQ(GetLastError(), K.Error);
  }
  EXPECT_TRUE(hostExists(C + "/Dir/ro.txt"));

  // A file opened to be deleted on close goes with its last handle.
  HANDLE Scratch = CreateFile("C:\\Dir\\scratch.tmp", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(Scratch, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(hostExists(C + "/Dir/scratch.tmp"));
  CloseHandle(Scratch);
  EXPECT_FALSE(hostExists(C + "/Dir/scratch.tmp"));
}

TEST_F(FilesTest, ReadOnlyAttributeRefusesWritersEvenForTheHostsSuperuser) {
  ASSERT_TRUE(SetFileAttributes("C:\\Dir\\Five.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributes("C:\\Dir\\Five.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  // CREATE_ALWAYS is tried as well because it replaces an existing file's contents, and the
  // attribute must stop that too. Host permission bits do not hold back a superuser, so the
  // refusal cannot rest on the host's open failing.
  for (DWORD Disposition : {static_cast<DWORD>(OPEN_EXISTING), static_cast<DWORD>(CREATE_ALWAYS)}) {
    EXPECT_EQ(CreateFile("C:\\Dir\\Five.txt", GENERIC_WRITE, 0, nullptr, Disposition, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  {
    Handle Reader(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(Reader.valid());
  }
  // FILE_ATTRIBUTE_NORMAL sets nothing of its own; giving it takes the read-only attribute away.
  ASSERT_TRUE(SetFileAttributes("C:\\Dir\\Five.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes("C:\\Dir\\Five.txt") & FILE_ATTRIBUTE_READONLY, 0u);
  Handle Writer(CreateFile("C:\\Dir\\Five.txt", GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(Writer.valid());

  // Created read-only: the creating handle may still write.
  Handle Fresh(CreateFile("C:\\Dir\\fresh.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY,
                          nullptr));
  DWORD N = 0;
  EXPECT_TRUE(WriteFile(Fresh.H, "ok", 2, &N, nullptr));
  // The attribute is in force for later opens although the handle that made the file could still
  // write.
  EXPECT_NE(GetFileAttributes("C:\\Dir\\fresh.txt") & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(FilesTest, MoveReplaceRenameAndCrossDriveRules) {
  writeHostFile(C + "/Dir/other.txt", "other");
  // OTHER.txt names the existing other.txt, since names are compared without regard to case.
  EXPECT_FALSE(MoveFile("C:\\Dir\\Five.txt", "C:\\Dir\\OTHER.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileEx("C:\\Dir\\Five.txt", "C:\\Dir\\OTHER.txt", MOVEFILE_REPLACE_EXISTING));
  // The contents are those of Five.txt, but the name keeps the spelling of the file that was
  // replaced.
  EXPECT_EQ(readHostBytes(C + "/Dir/other.txt"), "12345");
  EXPECT_FALSE(hostExists(C + "/Dir/Five.txt"));

  // Only the spelling changes.
  ASSERT_TRUE(MoveFile("C:\\Dir\\other.txt", "C:\\Dir\\Other.TXT"));
  // Both names refer to the same file, so the target must not be taken for an existing one that
  // stands in the way.
  EXPECT_TRUE(hostExists(C + "/Dir/Other.TXT"));
  EXPECT_FALSE(hostExists(C + "/Dir/other.txt"));

  // A handle that does not share delete keeps the name in place.
  {
    Handle Open(CreateFile("C:\\Dir\\Other.TXT", GENERIC_READ, ShareRW, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(MoveFile("C:\\Dir\\Other.TXT", "C:\\Dir\\moved.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }

  // Across drives: files when copying is allowed, never folders.
  DriveDefinition E;
  E.Letter = 'E';
  E.HostFolder = Root.path() + "/drives/E";
  ASSERT_EQ(defineDrive(E), ERROR_SUCCESS);
  // With no flags MoveFileEx may not fall back on copying. MoveFile makes the same move below and
  // succeeds.
  EXPECT_FALSE(MoveFileEx("C:\\Dir\\Other.TXT", "E:\\x.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  ASSERT_TRUE(MoveFile("C:\\Dir\\Other.TXT", "E:\\x.txt"));
  EXPECT_EQ(readHostBytes(Root.path() + "/drives/E/x.txt"), "12345");
  EXPECT_FALSE(hostExists(C + "/Dir/Other.TXT"));
  // A folder is refused across drives even by MoveFile, which has just moved a file the same way.
  EXPECT_FALSE(MoveFile("C:\\Dir", "E:\\Dir"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);

  // The two errors tell the sides apart: the source is missing here, and below it is the folder of
  // the target.
  EXPECT_FALSE(MoveFile("C:\\Dir\\missing", "C:\\Dir\\y"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFile("E:\\x.txt", "C:\\NoDir\\y"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(MoveFile("C:\\Dir", "C:\\Renamed")); // folders move within a drive
  EXPECT_TRUE(hostExists(C + "/Renamed"));
}

TEST_F(FilesTest, CopyKeepsContentsTimeAndReadOnlyAndHonoursFailIfExists) {
  FILETIME Old = {0x12345600u, 0x01D00000u};
  {
    Handle F(CreateFile("C:\\Dir\\Five.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // The handle shares nothing, so it has to be closed before the copy can open the file; hence
    // the block around it.
    ASSERT_TRUE(SetFileTime(F.H, nullptr, nullptr, &Old));
  }
  // Set only after the time, because a read-only file can no longer be opened for writing.
  ASSERT_TRUE(SetFileAttributes("C:\\Dir\\Five.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CopyFile("C:\\Dir\\Five.txt", "C:\\Dir\\Copy.txt", TRUE));
  EXPECT_EQ(readHostBytes(C + "/Dir/Copy.txt"), "12345");
  WIN32_FILE_ATTRIBUTE_DATA Data;
  ASSERT_TRUE(GetFileAttributesEx("C:\\Dir\\Copy.txt", GetFileExInfoStandard, &Data));
  EXPECT_EQ(Data.ftLastWriteTime.dwLowDateTime, Old.dwLowDateTime);
  EXPECT_EQ(Data.ftLastWriteTime.dwHighDateTime, Old.dwHighDateTime);
  EXPECT_NE(Data.dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);

  // With the last argument TRUE the existing target is reported as such. With FALSE, as below, the
  // call gets further and meets the read-only attribute that the first copy carried over.
  EXPECT_FALSE(CopyFile("C:\\Dir\\Five.txt", "C:\\Dir\\Copy.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(CopyFile("C:\\Dir\\Five.txt", "C:\\Dir\\Copy.txt", FALSE)); // the target is read-only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Longer than the five bytes copied over it, so a target that was not cut to size would show a
  // leftover tail.
  writeHostFile(C + "/Dir/plain.txt", "old contents, longer");
  ASSERT_TRUE(CopyFile("C:\\Dir\\Five.txt", "C:\\Dir\\PLAIN.txt", FALSE));
  EXPECT_EQ(readHostBytes(C + "/Dir/plain.txt"), "12345");
  EXPECT_FALSE(CopyFile("C:\\Dir\\none.txt", "C:\\Dir\\x.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, FoldersAreMadeAndRemovedWithThePlatformsErrors) {
  // The steps build on each other and must run in this order: "make again" needs the folder that
  // "make" left, and "remove empty" takes it away under another spelling. C:\Dir is not empty
  // because it holds Five.txt.
  struct Step {
    const char *Label;
    std::function<BOOL()> Call;
    bool Ok;
    DWORD Error;
  } Steps[] = {
      {"make", [] { return CreateDirectory("C:\\Dir\\Sub", nullptr); }, true, 0},
      {"make again", [] { return CreateDirectory("C:\\dir\\SUB", nullptr); }, false, ERROR_ALREADY_EXISTS},
      {"make below missing", [] { return CreateDirectory("C:\\No\\Sub", nullptr); }, false, ERROR_PATH_NOT_FOUND},
      {"remove non-empty", [] { return RemoveDirectory("C:\\Dir"); }, false, ERROR_DIR_NOT_EMPTY},
      {"remove a file", [] { return RemoveDirectory("C:\\Dir\\Five.txt"); }, false, ERROR_DIRECTORY},
      {"remove missing", [] { return RemoveDirectory("C:\\Dir\\None"); }, false, ERROR_FILE_NOT_FOUND},
      {"remove the root", [] { return RemoveDirectory("C:\\"); }, false, ERROR_ACCESS_DENIED},
      {"remove empty", [] { return RemoveDirectory("C:\\DIR\\sub"); }, true, 0},
  };
  for (Step &S : Steps) {
    SCOPED_TRACE(S.Label);
    SetLastError(0);
    EXPECT_EQ(S.Call() != FALSE, S.Ok);
    // The error is compared only for steps that fail; the 0 in the other rows is not checked.
    if (!S.Ok) {
      EXPECT_EQ(GetLastError(), S.Error);
    }
  }
  ASSERT_TRUE(CreateDirectory("C:\\Dir\\Here", nullptr));
  ASSERT_TRUE(SetCurrentDirectory("C:\\Dir\\Here"));
  // The folder is empty and could be removed but for being the current directory.
  EXPECT_FALSE(RemoveDirectory("C:\\Dir\\Here"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST_F(FilesTest, AttributesSizesAndTimes) {
  WIN32_FILE_ATTRIBUTE_DATA Data;
  ASSERT_TRUE(GetFileAttributesEx("C:\\Dir\\Five.txt", GetFileExInfoStandard, &Data));
  EXPECT_EQ(Data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Data.nFileSizeLow, 5u);
  EXPECT_EQ(Data.nFileSizeHigh, 0u);
  EXPECT_EQ(GetFileAttributes("C:\\Dir"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributes("C:\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // Only the standard level of detail is accepted here; the file itself is fine.
  EXPECT_FALSE(GetFileAttributesEx("C:\\Dir\\Five.txt", GetFileExMaxInfoLevel, &Data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  Handle F(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // 2001-02-03 and 1999-12-31 in 100 ns since 1601, with odd low digits.
  FILETIME Write = {0x4C1A2B30u, 0x01C08D7Bu}, Access = {0x11223340u, 0x01BF5379u};
  // The creation time is left out, so the check at the end asks only that some time is reported
  // for it.
  ASSERT_TRUE(SetFileTime(F.H, nullptr, &Access, &Write));
  FILETIME GotWrite{}, GotAccess{}, GotCreation{};
  ASSERT_TRUE(GetFileTime(F.H, &GotCreation, &GotAccess, &GotWrite));
  EXPECT_EQ(GotWrite.dwLowDateTime, Write.dwLowDateTime);
  EXPECT_EQ(GotWrite.dwHighDateTime, Write.dwHighDateTime);
  EXPECT_EQ(GotAccess.dwLowDateTime, Access.dwLowDateTime);
  EXPECT_NE(GotCreation.dwHighDateTime, 0u);
}

struct WildcardCase {
  const char *Pattern;
  const char *Name;
  bool Matches;
};

const WildcardCase WildcardCases[] = {
    {"*", "anything.at.all", true},
    {"*.*", "README", true}, // "*.*" is every name, dotted or not
    {"*.*", "a.b", true},
    {"*.txt", "Notes.TXT", true}, // without regard to case
    {"*.txt", "notes.txt.bak", false},
    {"*.txt", "a.b.txt", true},
    {"*.", "README", true}, // names without an extension
    {"*.", "read.me", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"a?", "a", true}, // '?' at the end may match nothing
    {"??.txt", "a.txt", true},
    {"??.txt", "abc.txt", false},
    {"file?.mpg", "FILE1.MPG", true},
    {"*1*", "take10.svd", true},
    {"VAULTDB*.SVD", "vaultdbDrive.svd", true},
    {"VAULTDB*.SVD", "vaultdb.trn", false},
    {"exact.name", "Exact.Name", true},
    {"exact.name", "exact.names", false},
    {"*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}, // no blow-up
};

TEST(WildcardTest, PatternsMatchAsTheFolderListingsOfThePlatform) {
  for (const WildcardCase &C : WildcardCases)
    EXPECT_EQ(matchFileName(C.Pattern, C.Name), C.Matches) << C.Pattern << " vs " << C.Name;
}

// Returns the names in the order the platform lists them. Error receives the code of FindFirstFile
// when nothing was opened, or else the code that ended the listing, which is ERROR_NO_MORE_FILES
// after a full one.
std::vector<std::string> listNames(const char *Pattern, DWORD *Error = nullptr) {
  std::vector<std::string> Names;
  WIN32_FIND_DATA Data;
  HANDLE Find = FindFirstFile(Pattern, &Data);
  if (Find == INVALID_HANDLE_VALUE) {
    if (Error)
      *Error = GetLastError();
    return Names;
  }
  // FindFirstFile has already filled in the first entry, so it is taken before the next is asked
  // for.
  do
    Names.push_back(Data.cFileName);
  while (FindNextFile(Find, &Data));
  // Read before FindClose, which could change the last error.
  if (Error)
    *Error = GetLastError();
  FindClose(Find);
  return Names;
}

TEST_F(FilesTest, FindListsMatchingNamesInOrderWithTheirData) {
  // The files are made out of order, and each holds its own name as contents, so its size is the
  // length of the name.
  for (const char *Name : {"b.TXT", "a.txt", "c.doc", "readme"})
    writeHostFile(C + "/Dir/List/" + Name, Name);
  ASSERT_TRUE(CreateDirectory("C:\\Dir\\List\\Sub", nullptr));

  DWORD Error = 0;
  EXPECT_EQ(listNames("C:\\Dir\\List\\*.txt", &Error), (std::vector<std::string>{"a.txt", "b.TXT"}));
  EXPECT_EQ(Error, ERROR_NO_MORE_FILES);
  // The order disregards case: "readme" comes before "Sub", although a comparison by bytes would
  // put the capital S first.
  EXPECT_EQ(listNames("c:/dir/LIST/*"),
            (std::vector<std::string>{".", "..", "a.txt", "b.TXT", "c.doc", "readme", "Sub"}));
  // The pattern takes names without an extension, and "." and ".." count among them.
  EXPECT_EQ(listNames("C:\\Dir\\List\\*."), (std::vector<std::string>{".", "..", "readme", "Sub"}));
  // A pattern without wildcards finds the one file and returns the spelling it has on the host.
  EXPECT_EQ(listNames("C:\\Dir\\List\\README"), (std::vector<std::string>{"readme"}));
  std::vector<std::string> Root = listNames("C:\\*");
  EXPECT_EQ(Root, (std::vector<std::string>{"Dir"})); // a drive's root has no "." or ".."

  // Called only for the error: a folder without a match and a missing folder answer with different
  // codes.
  listNames("C:\\Dir\\List\\*.mpg", &Error);
  EXPECT_EQ(Error, ERROR_FILE_NOT_FOUND);
  listNames("C:\\Dir\\Nowhere\\*", &Error);
  EXPECT_EQ(Error, ERROR_PATH_NOT_FOUND);

  WIN32_FIND_DATA Data;
  HANDLE Find = FindFirstFile("C:\\Dir\\List\\c.*", &Data);
  ASSERT_NE(Find, INVALID_HANDLE_VALUE);
  // The file c.doc holds its own name, which is five bytes.
  EXPECT_EQ(Data.nFileSizeLow, 5u);
  EXPECT_EQ(Data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_NE(Data.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_FALSE(FindNextFile(Find, &Data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(Find));
  // The first close has used up the handle, so a second one is reported as invalid.
  EXPECT_FALSE(FindClose(Find));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  Find = FindFirstFile("C:\\Dir\\List\\Sub", &Data);
  EXPECT_EQ(Data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(Find);
}

// ---- Faults through the host-call table ------------------------------------

// Fails the Nth pwrite (counting from 1) with Errno; Persistent: every one
// from the Nth on. Fired tells whether it happened.
struct WriteFault {
  // The state is static because the host-call table is given a plain function, which has no object
  // to find it in. Every test that uses it must call arm first.
  static inline int Countdown = 0;
  static inline bool Persistent = false;
  static inline bool Fired = false;
  static inline int Errno = ENOSPC;
  static ssize_t pwrite(int Fd, const void *Buf, size_t Len, off_t Off) {
    // With N = 2 the first call takes Countdown from 2 to 1 and goes through; the second takes it
    // to 0 and fails. At 0 the counter is left alone, so later calls go through again.
    if (Countdown > 0 && --Countdown == 0) {
      Fired = true;
      // Back at 1, the next call counts down to 0 once more and fails as well.
      if (Persistent)
        Countdown = 1;
      errno = Errno;
      return -1;
    }
    // The :: reaches the host's own call; without it this function would call itself.
    return ::pwrite(Fd, Buf, Len, Off);
  }
  // Clears Fired along with setting the counter. restoreHostCalls takes the hook out again but
  // leaves Fired as it is, so a test can read it afterwards.
  static void arm(int N, bool IsPersistent, int E) {
    Countdown = N;
    Persistent = IsPersistent;
    Fired = false;
    Errno = E;
    hostCalls().pwrite = pwrite;
  }
};

TEST_F(FilesTest, DiskFullOnAnyWriteFailsCleanlyAndLeavesTheFileReadable) {
  const std::string Chunks[] = {"first chunk;", "second chunk;", "third chunk."};
  for (bool Persistent : {false, true}) {
    // The loop has no upper limit: it tries each write in turn and ends with the first N beyond
    // the last write, when no fault has fired. If each WriteFile makes one pwrite, that is N = 4.
    for (int N = 1;; ++N) {
      SCOPED_TRACE(testing::Message() << (Persistent ? "persistent" : "transient") << " fault at write " << N);
      // Each round starts from the same contents. The file is written before the fault is armed,
      // so that this write is not counted.
      writeHostFile(C + "/Dir/log.txt", "base;");
      WriteFault::arm(N, Persistent, ENOSPC);
      std::string Expected = "base;";
      {
        // Opened without sharing, so it must close before readSuiteFile opens the file below.
        Handle F(CreateFile("C:\\Dir\\log.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(F.valid());
        SetFilePointer(F.H, 0, nullptr, FILE_END);
        for (const std::string &Chunk : Chunks) {
          DWORD Done = 99;
          // The loop goes on after a failure, so a failed write must also leave the file pointer
          // where it was. With one pwrite per chunk, a transient fault at N = 2 leaves "base;first
          // chunk;third chunk." with no gap.
          if (WriteFile(F.H, Chunk.data(), static_cast<DWORD>(Chunk.size()), &Done, nullptr)) {
            EXPECT_EQ(Done, Chunk.size());
            Expected += Chunk;
          } else {
            EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
            EXPECT_EQ(Done, 0u);
          }
        }
      }
      restoreHostCalls();
      // Whatever failed left no torn tail: the file holds exactly the writes
      // that succeeded.
      EXPECT_EQ(readSuiteFile("C:\\Dir\\log.txt"), Expected);
      // Reached without a fault, every chunk has been written and there is no later write left to
      // fail.
      if (!WriteFault::Fired)
        break;
    }
  }
}

TEST_F(FilesTest, InterruptedAndShortWritesStillWriteEverything) {
  // Static because the lambda captures nothing, and set to 0 apart from its declaration so that a
  // repeated run counts from the start.
  static int Calls;
  Calls = 0;
  hostCalls().pwrite = [](int Fd, const void *Buf, size_t Len, off_t Off) -> ssize_t {
    // Every odd call is interrupted and every even one writes at most 3 bytes. The 16 bytes thus
    // need six writes that succeed, five of 3 and one of 1, each after a failed try.
    if (++Calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ::pwrite(Fd, Buf, Len > 3 ? 3 : Len, Off); // at most 3 bytes at a time
  };
  Handle F(CreateFile("C:\\Dir\\short.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  DWORD Done = 0;
  ASSERT_TRUE(WriteFile(F.H, "0123456789abcdef", 16, &Done, nullptr));
  // The caller sees one complete write; the interruptions and the pieces must not show in the
  // count.
  EXPECT_EQ(Done, 16u);
  restoreHostCalls();
  EXPECT_EQ(readHostBytes(C + "/Dir/short.txt"), "0123456789abcdef");
}

TEST_F(FilesTest, HostErrorsOnOpenBecomeThePlatformsCodes) {
  struct Case {
    int Errno;
    DWORD Error;
  } Cases[] = {
      {EACCES, ERROR_ACCESS_DENIED}, {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {EROFS, ERROR_WRITE_PROTECT},
      {ENOSPC, ERROR_DISK_FULL},     {EIO, ERROR_GEN_FAILURE},
  };
  // The hook below captures nothing, so it reads the error to inject from here.
  static int Injected;
  for (const Case &K : Cases) {
    Injected = K.Errno;
    // Fails every open made through the table. Five.txt does exist, so the code expected can come
    // only from the errno injected.
    hostCalls().open = [](const char *, int, mode_t) -> int {
      errno = Injected;
      return -1;
    };
    EXPECT_EQ(CreateFile("C:\\Dir\\Five.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), K.Error) << "errno " << K.Errno;
    // Put back in each round, so that nothing but the one CreateFile runs with the hook in place.
    restoreHostCalls();
  }
}

} // namespace
