// Copy and move of capsules: the kinds of transfer, the database's copy and
// move on the worker thread reporting to a window (and stopped by it), one
// transfer at a time, and the copies through the data calls: a movie
// capsule byte for byte with its attributes, a list capsule with its tape
// IDs mapped.
#include "worker_machine.h"

#include "shelfview/lib/capsule_transfers.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace shelfview::test {
namespace {

// What the progress window saw; its answer to each report.
struct TransferWindowLog {
  // The wParam and lParam of each progress message in order of arrival. A zero wParam carries no
  // progress record, and the pair 0, 1000 ends a transfer.
  std::vector<std::pair<WPARAM, LPARAM>> Reports;
  // Names copied out of the progress records while their message is handled, so no pointer from a
  // wParam is kept. Reports without a record add nothing here, so this list can be shorter than
  // Reports.
  std::vector<std::string> Names;
  LRESULT Answer = 1; // go on
};
// The window procedure is a plain function and reaches the running test's log through this
// pointer. While it is null, progress messages fall through to DefWindowProc.
TransferWindowLog *CurrentLog = nullptr;

LRESULT CALLBACK transferWindowProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  if (M == WmTransferProgress && CurrentLog) {
    CurrentLog->Reports.push_back({Wp, Lp});
    if (Wp) {
      const auto *Block = reinterpret_cast<const KavoProgressBlock *>(Wp);
      CurrentLog->Names.push_back(Block->Name);
    }
    return CurrentLog->Answer;
  }
  return DefWindowProc(W, M, Wp, Lp);
}

// Gives each test a hidden popup window for the worker's reports and a CCapsuleTransfers on the
// test database. The test thread owns the window, so it has to pump messages before the worker can
// get its answers.
class TransferTest : public WorkerMachine {
protected:
  void SetUp() override {
    WorkerMachine::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // checked before its database is used.
    if (HasFatalFailure())
      return;
    WNDCLASS C{};
    C.lpfnWndProc = transferWindowProc;
    C.lpszClassName = "TransferProgressTest";
    RegisterClass(&C);
    Window = CreateWindowEx(0, "TransferProgressTest", "progress", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(Window, nullptr);
    CurrentLog = &Seen;
    // The data call test assigns to Faulty after this point and expects the transfers to meet the
    // new failure.
    Transfers = std::make_unique<CCapsuleTransfers>(*Api, Faulty);
  }
  void TearDown() override {
    // The transfers go first, while their window and database still exist. The log pointer is
    // cleared before the window is destroyed, because Seen dies with the fixture.
    Transfers.reset();
    CurrentLog = nullptr;
    DestroyWindow(Window);
    WorkerMachine::TearDown();
  }
  // Pumps the window's messages until the worker's end message.
  void pumpToTheEnd() {
    // GetMessage returns only posted messages, so the end message has to be a posted one; sent
    // reports are answered inside the GetMessage call. Dispatching comes before the check, so the
    // end message is in the log as well when this returns.
    MSG M;
    while (GetMessage(&M, nullptr, 0, 0) > 0) {
      DispatchMessage(&M);
      if (M.message == WmTransferProgress && M.wParam == 0 && M.lParam == 1000)
        return;
    }
  }
  // The start calls take a cabinet's position in the index, not its ID. The index is rebuilt first
  // so that a cabinet made just before is found; -1 means it is not there.
  int positionOf(DWORD Cabinet) {
    Api->RebuildIndex();
    for (int I = 0; I < Api->GetCabinetCount(); ++I)
      if (DWORD(Api->GetCabinetIdAt(I)) == Cabinet)
        return I;
    return -1;
  }
  HWND Window = nullptr;
  TransferWindowLog Seen;
  std::unique_ptr<CCapsuleTransfers> Transfers;
};

TEST_F(TransferTest, TheNineKindsOfTransfer) {
  struct Case {
    int From, To, Kind;
  };
  // Each row is from, to and the expected kind. Both sides take 0, 2 and 3, and the nine pairs
  // give nine different kinds from 0 to 8. Direction matters: 0 to 2 is kind 2, while 2 to 0 is
  // kind 1.
  const Case Cases[] = {{3, 3, 6}, {3, 2, 5}, {3, 0, 4}, {0, 3, 8}, {0, 2, 2}, {0, 0, 0}, {2, 2, 3}, {2, 0, 1}, {2, 3, 7}};
  for (const Case &C : Cases)
    EXPECT_EQ(CCapsuleTransfers::KindOf(C.From, C.To), C.Kind) << C.From << " to " << C.To;
  const DWORD Tape = makeCapsule("Local", pattern(1000, 1), indexData(1), DWORD(QualtabGetDefaultTapeQuality()));
  EXPECT_EQ(Transfers->TransferKind(Tape, DWORD(makeCabinet("Other"))), 0);
}

TEST_F(TransferTest, TheWorkerCopiesReportsToTheWindowAndRunsAloneUntilReported) {
  const DWORD Other = makeCabinet("Other");
  const WorkerBytes Movie = pattern(5 * 65536, 3);
  const DWORD Tape = makeCapsule("Moving", Movie, indexData(2), DWORD(QualtabGetDefaultTapeQuality()));
  const int Position = positionOf(Other);
  ASSERT_GE(Position, 0);
  ASSERT_EQ(Transfers->StartCopyTape(Tape, Position, Window), 0);
  // A second start while the first runs (or waits to be reported) is refused.
  EXPECT_EQ(Transfers->StartCopyTape(Tape, Position, Window), -1);
  // It waits on the window, which this thread has not served yet.
  EXPECT_EQ(Transfers->ReportTransferResult(), 0);
  pumpToTheEnd();
  EXPECT_EQ(Transfers->StartMoveTape(Tape, Position, Window), -1) << "not reported yet";
  // Reading the result does not release the transfer: the report call below still finds it to
  // report.
  EXPECT_EQ(Transfers->TransferResult(), 0);
  EXPECT_EQ(Transfers->ReportTransferResult(), 1);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  ASSERT_GE(Seen.Reports.size(), 2u);
  EXPECT_EQ(Seen.Reports.back(), (std::pair<WPARAM, LPARAM>{0, 1000}));
  EXPECT_EQ(Seen.Reports.front().first, 0u) << "one capsule: no progress record";
  DWORD Copy = 0;
  ASSERT_EQ(KavoQueryTapeName(client(), &Copy, "Moving", Other), 0u);
  ASSERT_NE(Copy, 0u);
  EXPECT_EQ(movieOf(Copy), Movie);

  // The list form names the capsule in its progress record; the window
  // stops a second one.
  Seen = {};
  ASSERT_EQ(Transfers->StartCopyList({Tape}, Position, Window), 0);
  pumpToTheEnd();
  EXPECT_EQ(Transfers->ReportTransferResult(), 1);
  EXPECT_NE(std::find(Seen.Names.begin(), Seen.Names.end(), "Moving"), Seen.Names.end());
  tavisk::kernel::takeShownMessageBoxes();
  Seen = {};
  // Set before the start, so that even the first report is answered with stop.
  Seen.Answer = 0;
  const DWORD Stopped = makeCapsule("Stopped", pattern(5 * 65536, 4), indexData(1), DWORD(QualtabGetDefaultTapeQuality()));
  ASSERT_EQ(Transfers->StartCopyTape(Stopped, Position, Window), 0);
  pumpToTheEnd();
  // A stopped transfer ends with the same message and has to be reported like a finished one.
  EXPECT_EQ(Transfers->ReportTransferResult(), 1);
  // Starts at 1 so that the 0 checked below must come from the query, which succeeds with ID 0
  // when the name is not found.
  DWORD Left = 1;
  EXPECT_EQ(KavoQueryTapeName(client(), &Left, "Stopped", Other), 0u);
  EXPECT_EQ(Left, 0u) << "a stopped copy leaves nothing";
}

TEST_F(TransferTest, AMoveTakesTheCapsuleIntoTheOtherCabinet) {
  const DWORD Other = makeCabinet("Other");
  const WorkerBytes Movie = pattern(3 * 65536, 7);
  const DWORD Tape = makeCapsule("Moved", Movie, indexData(1), DWORD(QualtabGetDefaultTapeQuality()), 1, 5000);
  const int Position = positionOf(Other);
  ASSERT_EQ(Transfers->StartMoveTape(Tape, Position, Window), 0);
  pumpToTheEnd();
  EXPECT_EQ(Transfers->ReportTransferResult(), 1);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  DWORD There = 0, Here = 0;
  ASSERT_EQ(KavoQueryTapeName(client(), &There, "Moved", Other), 0u);
  ASSERT_NE(There, 0u);
  // The same name must be gone from cabinet 1, otherwise the move was only a copy.
  EXPECT_EQ(KavoQueryTapeName(client(), &Here, "Moved", 1), 0u);
  EXPECT_EQ(Here, 0u);
  EXPECT_EQ(movieOf(There), Movie);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(client(), There, &Info), 0u);
  EXPECT_EQ(Info->Length, 5000u);
  EXPECT_STREQ(Info->Memo, "a memo\r\nof two lines");
  KavoFreeTape(client(), Info);
}

TEST_F(TransferTest, ACopyThroughTheDataCallsKeepsBytesAndAttributesOrLeavesNothing) {
  const DWORD Other = makeCabinet("Other");
  // 98309 bytes, five more than three blocks of 32768, so a copy that handled only full blocks
  // would lose the tail.
  const WorkerBytes Movie = pattern(3 * 32768 + 5, 6);
  const DWORD Tape = makeCapsule("Across", Movie, indexData(4), DWORD(QualtabGetDefaultTapeQuality()), 1, 77000);
  const WorkerBytes Index = indexOf(Tape);
  // This copy runs on the calling thread and returns the new ID, so there is no window to pump and
  // no result to report.
  const DWORD Copy = Transfers->CopyCapsuleAcross(Tape, Other);
  ASSERT_NE(Copy, 0u);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  EXPECT_EQ(movieOf(Copy), Movie);
  EXPECT_EQ(indexOf(Copy).size(), Index.size());
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(client(), Copy, &Info), 0u);
  EXPECT_EQ(Info->Length, 77000u);
  EXPECT_STREQ(Info->Memo, "a memo\r\nof two lines");
  EXPECT_STREQ(Info->Caption, "Channel five");
  EXPECT_STREQ(Info->Creator, "tests");
  KavoFreeTape(client(), Info);

  // A read failure mid-copy: 0, shown, and no capsule left.
  Faulty = FaultyWorkerDb();
  Faulty.failAt(FaultyWorkerDb::MovieRead, 2, 2006);
  // A new cabinet, because the good copy named "Across" in the first one would answer the query
  // below.
  const DWORD Other2 = makeCabinet("Other 2");
  EXPECT_EQ(Transfers->CopyCapsuleAcross(Tape, Other2), 0u);
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);
  DWORD Left = 1;
  EXPECT_EQ(KavoQueryTapeName(client(), &Left, "Across", Other2), 0u);
  EXPECT_EQ(Left, 0u);

  // A capsule with a password: 0 without a message.
  ASSERT_EQ(KavoSetTapePassword(client(), Tape, "secret"), 0u);
  Api->RebuildIndex();
  EXPECT_EQ(Transfers->CopyCapsuleAcross(Tape, Other2), 0u);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

// List data: a head, Entries entries and Scenes scene items naming tapes,
// then, when asked, the "HEEX" block with its records and counted items.
WorkerBytes listData(const std::vector<uint32_t> &Entries, const std::vector<uint32_t> &Scenes, bool Extension,
                     const std::vector<uint32_t> &Counted) {
  // The head is 16 bytes, with the entry count in byte 12 and the scene count in byte 14, so each
  // must stay below 256. Entries 101 and 102, scene 101 and counted 102 and 999 give 16 + 16 + 96
  // + 224 + 128 + 384 = 864 bytes with the block, and 128 without it.
  WorkerBytes B(16, 0);
  B[12] = uint8_t(Entries.size());
  B[14] = uint8_t(Scenes.size());
  // Each record holds its tape ID at offset 4. The other bytes get a fill value of their own kind,
  // so a copy that changes anything but the ID fails the comparison.
  const auto add = [&](size_t Size, uint32_t Id, uint8_t Fill) {
    WorkerBytes R(Size, Fill);
    std::memcpy(R.data() + 4, &Id, 4);
    B.insert(B.end(), R.begin(), R.end());
  };
  for (const uint32_t Id : Entries)
    add(8, Id, 0x11);
  for (const uint32_t Id : Scenes)
    add(96, Id, 0x22);
  if (Extension) {
    WorkerBytes X(224, 0x33);
    std::memcpy(X.data(), "HEEX", 4);
    const uint32_t N = uint32_t(Counted.size());
    std::memcpy(X.data() + 8, &N, 4);
    B.insert(B.end(), X.begin(), X.end());
    // One record of 128 bytes for each scene item, not for each counted item. These hold no tape
    // ID and must come through unchanged.
    for (size_t I = 0; I < Scenes.size(); ++I)
      B.insert(B.end(), 128, 0x44);
    for (const uint32_t Id : Counted)
      add(192, Id, 0x55);
  }
  return B;
}

TEST_F(TransferTest, AListCapsuleIsCopiedWithItsTapeIdsMapped) {
  const DWORD Other = makeCabinet("Other");
  struct Case {
    const char *Label;
    bool Extension;
  };
  for (const Case &C : {Case{"with the HEEX block", true}, Case{"without it", false}}) {
    SCOPED_TRACE(C.Label);
    const WorkerBytes Data = listData({101, 102}, {101}, C.Extension, {102, 999});
    DWORD List = 0;
    ASSERT_EQ(KavoCreateTape(client(), &List, C.Label, 1, "tests", 1, 1), 0u);
    TapeInfo *Open = nullptr;
    ASSERT_EQ(KavoOpenTape(client(), &Open, List, 1), 0u);
    ULONGLONG Written = 0;
    ASSERT_EQ(KavoWriteListData(client(), Data.data(), DWORD(Data.size()), 0, &Written, Open), 0u);
    ASSERT_EQ(KavoCloseTape(client(), Open), 0u);
    // The list was made through direct database calls, so the index has to be rebuilt before the
    // copy looks for it.
    Api->RebuildIndex();

    const std::unordered_map<uint32_t, uint32_t> Map{{101, 201}, {102, 202}};
    const DWORD Copy = Transfers->CopyListCapsule(List, Other, Map);
    ASSERT_NE(Copy, 0u);
    WorkerBytes Got;
    ASSERT_EQ(KavoOpenTape(client(), &Open, Copy, 0), 0u);
    WorkerBytes Block(65536);
    ULONGLONG Read = 0;
    KavoReadListData(client(), Block.data(), DWORD(Block.size()), 0, &Read, Open);
    KavoCloseTape(client(), Open);
    // Cut to the bytes actually read, so that a copy of the wrong length fails too.
    Got.assign(Block.begin(), Block.begin() + std::ptrdiff_t(Read));
    // 999 is not in the map: 0, and the copy goes on.
    const WorkerBytes Expected =
        C.Extension ? listData({201, 202}, {201}, true, {202, 0}) : listData({201, 202}, {201}, false, {});
    EXPECT_EQ(Got, Expected);
  }
}

} // namespace
} // namespace shelfview::test
