// The copy and move worker driven by the explorer's own item progress
// dialog: the capsules' count and names shown as they go, the whole list
// copied when nobody cancels, and a cancel stopping the list at the capsule
// being copied, the capsules before it kept whole; an export through the
// percent dialog, whole without a cancel and leaving no files after one.
#include "worker_machine.h"

#include "shelfview/app/explorer_flags.h"
#include "shelfview/app/progress_dialogs.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/capsule_transfers.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace shelfview::test {
namespace {

class TransferDialogTest : public WorkerMachine {
protected:
  void SetUp() override {
    WorkerMachine::SetUp();
    if (HasFatalFailure())
      return;
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Classes);
    Transfers = std::make_unique<CCapsuleTransfers>(*Api, Faulty);
    Other = makeCabinet("Other");
    Api->RebuildIndex();
    for (int I = 0; I < Api->GetCabinetCount(); ++I)
      if (DWORD(Api->GetCabinetIdAt(I)) == Other)
        Destination = I;
    ASSERT_GE(Destination, 0);
    for (int I = 1; I <= 20; ++I) {
      const std::string Name = "Tape " + std::string(I < 10 ? "0" : "") + std::to_string(I);
      Names.push_back(Name);
      Movies.push_back(pattern(3 * 65536, uint8_t(I)));
      Tapes.push_back(makeCapsule(Name, Movies.back(), indexData(1), DWORD(QualtabGetDefaultTapeQuality())));
    }
  }
  void TearDown() override {
    Transfers.reset();
    WorkerMachine::TearDown();
  }

  // Serves the dialog until the worker's end message; CancelAt (a capsule's
  // name) presses Esc once the dialog shows that capsule. Returns the most
  // capsules the count bar was set to and the names the dialog showed.
  struct Shown {
    int High = 0;
    std::vector<std::string> Names;
  };
  Shown serve(CItemProgressDlg &Dialog, const std::string &CancelAt) {
    Shown Seen;
    bool Pressed = false;
    for (;;) {
      CString Name;
      Dialog.GetDlgItemText(ids::ProgressItemName, Name);
      if (Seen.Names.empty() || Seen.Names.back() != Name.GetString())
        if (Name.GetLength())
          Seen.Names.push_back(Name.GetString());
      Seen.High = std::max(Seen.High, int(Dialog.SendDlgItemMessage(ids::ProgressCountBar, PBM_GETRANGE, FALSE, 0)));
      if (!Pressed && !CancelAt.empty() && Name.GetString() == CancelAt) {
        PostMessage(Dialog.GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
        Pressed = true;
      }
      MSG M;
      if (!PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
        WaitMessage();
        continue;
      }
      if (!IsDialogMessage(Dialog.GetSafeHwnd(), &M))
        DispatchMessage(&M);
      if (M.message == WmTransferProgress && M.wParam == 0 && M.lParam == 1000)
        return Seen;
    }
  }
  DWORD copyOf(const std::string &Name) {
    DWORD Copy = 0;
    KavoQueryTapeName(client(), &Copy, Name.c_str(), Other);
    return Copy;
  }

  std::unique_ptr<CCapsuleTransfers> Transfers;
  DWORD Other = 0;
  int Destination = -1;
  std::vector<std::string> Names;
  std::vector<WorkerBytes> Movies;
  std::vector<uint32_t> Tapes;
};

TEST_F(TransferDialogTest, ACopyOfTwentyTapesShowsTheirCountAndNamesAndCopiesThemAll) {
  CItemProgressDlg Dialog(worker_text::CopyCaption);
  ASSERT_TRUE(Dialog.CreateFor(nullptr));
  ASSERT_EQ(Transfers->StartCopyList(Tapes, Destination, Dialog.GetSafeHwnd()), 0);
  const Shown Seen = serve(Dialog, "");
  EXPECT_EQ(Transfers->ReportTransferResult(), 1);
  EXPECT_FALSE(Dialog.IsCancelled());
  EXPECT_EQ(Seen.High, 20);
  EXPECT_EQ(Seen.Names, Names);
  for (size_t I = 0; I < Names.size(); ++I) {
    const DWORD Copy = copyOf(Names[I]);
    ASSERT_NE(Copy, 0u) << Names[I];
    EXPECT_EQ(movieOf(Copy), Movies[I]) << Names[I];
  }
}

TEST_F(TransferDialogTest, ACancelStopsTheListAtTheCapsuleBeingCopied) {
  CItemProgressDlg Dialog(worker_text::CopyCaption);
  ASSERT_TRUE(Dialog.CreateFor(nullptr));
  ASSERT_EQ(Transfers->StartCopyList(Tapes, Destination, Dialog.GetSafeHwnd()), 0);
  const Shown Seen = serve(Dialog, "Tape 05");
  Transfers->ReportTransferResult();
  tavisk::kernel::takeShownMessageBoxes();
  EXPECT_TRUE(Dialog.IsCancelled());
  ASSERT_FALSE(Seen.Names.empty());
  EXPECT_EQ(Seen.Names.back(), "Tape 05") << "no capsule after the cancelled one was started";
  for (size_t I = 0; I < Names.size(); ++I) {
    const DWORD Copy = copyOf(Names[I]);
    if (I < 4) {
      ASSERT_NE(Copy, 0u) << Names[I];
      EXPECT_EQ(movieOf(Copy), Movies[I]) << Names[I];
    } else if (I > 4) {
      EXPECT_EQ(Copy, 0u) << Names[I];
    }
  }
}

// A window the export's own pump serves: it presses Cancel on the percent
// dialog that is showing, and notes what it saw.
struct ExportWatch {
  bool SawBusy = false;
  bool Pressed = false;
};
ExportWatch *CurrentWatch = nullptr;
constexpr UINT WatchPoke = WM_APP + 21;

LRESULT CALLBACK exportWatchProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  if (M == WatchPoke && CurrentWatch) {
    CurrentWatch->SawBusy = explorerFlags().Busy;
    if (HWND Dialog = FindWindow(nullptr, resText(worker_text::ExportCaption).c_str())) {
      PostMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
      CurrentWatch->Pressed = true;
    }
    return 0;
  }
  return DefWindowProc(W, M, Wp, Lp);
}

TEST_F(TransferDialogTest, AnExportShowsThePercentDialogAndItsCancelLeavesNoFiles) {
  const std::string Out = rootHostPath() + "/dialog-out";
  std::filesystem::create_directories(Out);
  CCapsuleWorkers Shown(*Api, Faulty, percentDialogProgress());
  // Without a cancel the export runs through its dialog to the end.
  ASSERT_TRUE(Shown.ExportFileSet(Tapes[0], "Z:" + Out + "/whole.mpg"));
  EXPECT_EQ(fileBytes(Out + "/whole.mpg"), Movies[0]);
  EXPECT_FALSE(explorerFlags().Busy);

  WNDCLASS C{};
  C.lpfnWndProc = exportWatchProc;
  C.lpszClassName = "ExportWatch";
  RegisterClass(&C);
  HWND Watch = CreateWindowEx(0, "ExportWatch", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Watch, nullptr);
  ExportWatch Seen;
  CurrentWatch = &Seen;
  PostMessage(Watch, WatchPoke, 0, 0);
  EXPECT_FALSE(Shown.ExportFileSet(Tapes[1], "Z:" + Out + "/cancelled.mpg"));
  CurrentWatch = nullptr;
  DestroyWindow(Watch);
  tavisk::kernel::takeShownMessageBoxes();
  EXPECT_TRUE(Seen.SawBusy);
  EXPECT_TRUE(Seen.Pressed);
  EXPECT_FALSE(explorerFlags().Busy);
  std::vector<std::string> Left;
  for (const auto &E : std::filesystem::directory_iterator(Out))
    if (E.path().stem() == "cancelled")
      Left.push_back(E.path().filename().string());
  EXPECT_TRUE(Left.empty()) << Left.front();
}

} // namespace
} // namespace shelfview::test
