// The writer on the database's own tapes when the medium misbehaves: a
// drive that reports itself full, a write the host refuses, a tape deleted
// while it is written. The writer runs without its write thread: the test
// takes the queue through it.
#include "filters/capsink/capsink_object.h"
#include "filters/common/capsule_format.h"

#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT Notice = 0x775;
constexpr LONG PayloadBytes = 512 * 1024;

class WriterOnTapes : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "CapsinkTapeTest";
    RegisterClass(&Class); // again in each machine root; a repeat is refused harmlessly
    Me = CreateWindowEx(0, "CapsinkTapeTest", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Me, 4), 0u);
    HRESULT Made = S_OK;
    Writer = new capsink::CCapsink(nullptr, &Made, capsink::databaseStore(), false);
    ASSERT_EQ(Made, S_OK);
    Writer->NonDelegatingAddRef();
    ASSERT_EQ(CreateMemoryAllocator(&Allocator), S_OK);
    ALLOCATOR_PROPERTIES Want{8, PayloadBytes + 4, 1, 0}, Got{};
    ASSERT_EQ(Allocator->SetProperties(&Want, &Got), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);
  }
  void TearDown() override {
    tavisk::kernel::restoreHostCalls();
    if (Allocator) {
      Allocator->Decommit();
      Allocator->Release();
    }
    if (Writer)
      Writer->NonDelegatingRelease();
    if (Me) {
      KavoDBClose(Me);
      DestroyWindow(Me);
    }
    TempMachineRoot::TearDown();
  }

  DWORD openTape(DWORD Cabinet = 1) {
    DWORD TapeID = 0;
    EXPECT_EQ(KavoCreateTape(Me, &TapeID, "bad input", Cabinet, "tests", 0, 1), 0u);
    EXPECT_EQ(Writer->put_TapeID(DWORD(uintptr_t(Me)), TapeID, Notice), S_OK);
    int Result = -1;
    EXPECT_EQ(Writer->OpenTape(&Result), S_OK);
    EXPECT_EQ(Result, 0);
    // A capsule opened for writing has no bookmark.
    TapeInfo *Info = nullptr;
    EXPECT_EQ(KavoGetTapeInfo(Me, TapeID, &Info), 0u);
    if (Info) {
      EXPECT_EQ(Info->Bookmark, 0xFFFFFFFFu);
      KavoFreeTape(Me, Info);
    }
    return TapeID;
  }
  // Queues a tag-1 sample of MPEG-2 packs and lets the writer take it.
  void feed(int Count) {
    for (int N = 0; N < Count; ++N) {
      IMediaSample *Sample = nullptr;
      ASSERT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);
      BYTE *Data = nullptr;
      Sample->GetPointer(&Data);
      const uint16_t Tag[2] = {tavisk::capsule::CAPSINK_TAG_STREAM, 0};
      std::memcpy(Data, Tag, 4);
      std::memset(Data + 4, 0x5A, PayloadBytes);
      for (LONG At = 0; At + 5 <= PayloadBytes; At += 2048) {
        const BYTE Head[] = {0, 0, 1, 0xBA, 0x44};
        std::memcpy(Data + 4 + At, Head, 5);
      }
      Sample->SetActualDataLength(PayloadBytes + 4);
      Writer->queueSample(Sample);
      Writer->drainQueue();
    }
  }
  std::vector<std::pair<WPARAM, LPARAM>> notices() {
    std::vector<std::pair<WPARAM, LPARAM>> Seen;
    MSG Message;
    while (PeekMessage(&Message, Me, Notice, Notice, PM_REMOVE))
      Seen.push_back({Message.wParam, Message.lParam});
    return Seen;
  }
  DWORD lastError() {
    DWORD Error = 0;
    Writer->get_LastError(&Error);
    return Error;
  }

  HWND Me = nullptr;
  capsink::CCapsink *Writer = nullptr;
  IMemAllocator *Allocator = nullptr;
};

TEST_F(WriterOnTapes, AFullDriveIsToldOnceAndWritingGoesOn) {
  // E: reports 100 MiB of reserve and a few MiB beyond it.
  tavisk::kernel::DriveDefinition Drive;
  Drive.Letter = 'E';
  Drive.HostFolder = "drives/E";
  Drive.Capacity = 150ull * 1024 * 1024;
  ASSERT_EQ(tavisk::kernel::defineDrive(Drive), 0u);
  DWORD Folder = 0, Cabinet = 0;
  ASSERT_EQ(KavoAddFolder(Me, "E:\\Rec", "Small", &Folder), 0u);
  ASSERT_EQ(KavoAddCabinet(Me, &Cabinet, "Small", Folder), 0u);
  openTape(Cabinet);
  feed(120); // 60 MiB
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 2012}}), notices());
  EXPECT_EQ(lastError(), 0u);
  EXPECT_EQ(Writer->writer().byteCount(), 120ull * PayloadBytes);
  int Result = -1;
  EXPECT_EQ(Writer->CloseTape(&Result), S_OK);
  EXPECT_EQ(Result, 0);
}

TEST_F(WriterOnTapes, ARefusedWriteIsToldAndLaterSamplesAreDropped) {
  openTape();
  feed(2);
  static int Writes = 0;
  Writes = 0;
  tavisk::kernel::hostCalls().pwrite = [](int, const void *, size_t, off_t) -> ssize_t {
    ++Writes;
    errno = EIO;
    return -1;
  };
  feed(3);
  tavisk::kernel::restoreHostCalls();
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 10005}}), notices());
  EXPECT_EQ(lastError(), 10005u);
  EXPECT_EQ(Writer->writer().byteCount(), 2ull * PayloadBytes);
  // Stop does not wait for an end code after a failure.
  IBaseFilter *Filter = nullptr;
  Writer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&Filter));
  ULONGLONG Before = GetTickCount64();
  EXPECT_EQ(Filter->Stop(), S_OK);
  EXPECT_LT(GetTickCount64() - Before, 1000u);
  Filter->Release();
  int Result = -1;
  EXPECT_EQ(Writer->CloseTape(&Result), S_OK);
  EXPECT_EQ(Result, 0);
}

TEST_F(WriterOnTapes, ATapeDeletedWhileWrittenStopsTheWriterAndLeavesNothingBehind) {
  DWORD TapeID = openTape();
  char *Path = nullptr;
  ASSERT_EQ(KavoGetMovieFilePath(Me, TapeID, &Path), 0u);
  std::string Movie = Path;
  KavoFreeMovieFilePath(Me, Path);
  std::string Stem = Movie.substr(Movie.rfind('\\') + 1);
  Stem = Stem.substr(0, Stem.find('.') + 1); // "0001."
  feed(2);
  // The writer's files are open, so they stay on the drive after the
  // delete; the slot is free, and a tape made now may take it.
  ASSERT_EQ(KavoDeleteTape(Me, TapeID, 1), 0u);
  DWORD Later = 0;
  ASSERT_EQ(KavoCreateTape(Me, &Later, "made after the delete", 1, "tests", 0, 1), 0u);
  feed(2);
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 10005}}), notices());
  EXPECT_EQ(lastError(), 10005u);
  EXPECT_EQ(Writer->writer().byteCount(), 2ull * PayloadBytes);
  // The header cannot be rewritten into a tape that is gone; the tape is
  // closed all the same.
  int Result = -1;
  EXPECT_EQ(Writer->CloseTape(&Result), E_FAIL);
  EXPECT_EQ(Result, 2003);
  EXPECT_FALSE(Writer->writer().hasOpenTape());
  Result = -1;
  EXPECT_EQ(Writer->CloseTape(&Result), S_OK);
  EXPECT_EQ(Result, 0);

  // Neither the close nor a stamp wrote into the tape that may hold the
  // slot now.
  TapeInfo *Info = nullptr;
  if (Later != TapeID) {
    EXPECT_NE(KavoGetTapeInfo(Me, TapeID, &Info), 0u);
  }
  ASSERT_EQ(KavoGetTapeInfo(Me, Later, &Info), 0u);
  EXPECT_STREQ(Info->Name, "made after the delete");
  EXPECT_EQ(Info->Status, 3u);
  EXPECT_EQ(Info->MovieSize, 0);
  EXPECT_NE(Info->cStatus, 'W');
  KavoFreeTape(Me, Info);
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(rootHostPath())) {
    std::string Name = Entry.path().filename().string();
    EXPECT_TRUE(Name.rfind(Stem, 0) != 0 || Name.ends_with(".SVD")) << Entry.path();
    EXPECT_EQ(Name.find("VAULTDBWriter"), std::string::npos) << Entry.path();
  }
}

} // namespace

namespace {

// A disk with no free block left: a write inside what a file already holds
// lands (its blocks are there), one that would grow a file fails, as a new
// file's first write does.
ssize_t pwriteOnFullDisk(int Fd, const void *Buffer, size_t Length, off_t Offset) {
  struct stat St {};
  if (fstat(Fd, &St) != 0 || Offset + off_t(Length) > St.st_size) {
    errno = ENOSPC;
    return -1;
  }
  return pwrite(Fd, Buffer, Length, Offset);
}

} // namespace

// The disk fills up to the last block while the recording runs; its close
// still rewrites the index header in place and closes the tape, but the
// length cannot reach the tape's record file. The close says so, and what
// was written stays whole and readable.
TEST_F(WriterOnTapes, ACloseOnAFullDiskSaysTheLengthWasNotWritten) {
  DWORD TapeID = openTape();
  feed(4);
  tavisk::kernel::hostCalls().pwrite = pwriteOnFullDisk;
  int Result = -1;
  HRESULT Closed = Writer->CloseTape(&Result);
  tavisk::kernel::restoreHostCalls();
  EXPECT_EQ(Closed, E_FAIL);
  EXPECT_NE(Result, 0);
  RecordProperty("CloseCode", Result);
  EXPECT_FALSE(Writer->writer().hasOpenTape());
  Result = -1;
  EXPECT_EQ(Writer->CloseTape(&Result), S_OK) << "the tape was closed the first time";
  EXPECT_EQ(Result, 0);

  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Me, TapeID, &Info), 0u);
  EXPECT_EQ(Info->Status, 0u);
  EXPECT_EQ(Info->MovieSize, 4 * int64_t(PayloadBytes));
  KavoFreeTape(Me, Info);
  TapeInfo *Read = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Read, TapeID, 0), 0u);
  std::vector<uint8_t> Bytes(4 * size_t(PayloadBytes));
  ULONGLONG Got = 0;
  EXPECT_EQ(KavoReadMovieData(Me, Bytes.data(), DWORD(Bytes.size()), 0, &Got, Read), 0u);
  EXPECT_EQ(Got, Bytes.size());
  EXPECT_EQ(Bytes[2048 * 10 + 3], 0xBA);
  EXPECT_EQ(Bytes[2048 * 10 + 5], 0x5A);
  KavoCloseTape(Me, Read);
}
