// The main frame: its placement from "Pos" (a value of the wrong size, or
// one partly off the screen, is not taken), its toolbar in both sizes and
// status bar, its menus as they open, and the registered messages it takes
// for the view.
#include "frame_machine.h"

#include "shelfview/app/main_frame.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <cstring>

namespace shelfview::test {
namespace {

namespace gold = tavisk::testing::ui;
namespace uit = tavisk::user::testing;

class MainFrameTest : public ViewMachine {
protected:
  void TearDown() override {
    if (Frame && IsWindow(FrameWindow))
      Frame->DestroyWindow();
    ViewMachine::TearDown();
  }
  void storePos(const std::vector<uint8_t> &Bytes) {
    App.WriteProfileBinary("Settings", "Pos", const_cast<LPBYTE>(Bytes.data()), UINT(Bytes.size()));
  }
  static std::vector<uint8_t> posBytes(int32_t L, int32_t T, int32_t R, int32_t B, uint32_t Max) {
    std::vector<uint8_t> Bytes;
    for (uint32_t V : {uint32_t(L), uint32_t(T), uint32_t(R), uint32_t(B), Max})
      for (int I = 0; I < 4; ++I)
        Bytes.push_back(uint8_t(V >> (8 * I)));
    return Bytes;
  }
  std::vector<uint8_t> storedPos() {
    BYTE *Data = nullptr;
    UINT Size = 0;
    std::vector<uint8_t> Bytes;
    if (App.GetProfileBinary("Settings", "Pos", &Data, &Size))
      Bytes.assign(Data, Data + Size);
    delete[] Data;
    return Bytes;
  }
  bool makeFrame(bool ExtMediaDisabled = true) {
    Frame = new CMainFrame(*ViewApi, [this](const std::string &Line) { Trace.push_back(Line); }, ExtMediaDisabled,
                           standIns());
    if (!Frame->LoadFrame(ids::MainFrame, WS_OVERLAPPEDWINDOW))
      return false;
    FrameWindow = Frame->GetSafeHwnd();
    Frame->ShowWindow(SW_SHOWNORMAL);
    Frame->UpdateWindow();
    Frame->RestoreViewMode();
    advance(10);
    return true;
  }
  CRect frameRect() {
    CRect R;
    Frame->GetWindowRect(&R);
    return R;
  }

  CMainFrame *Frame = nullptr; // frees itself with its window
  HWND FrameWindow = nullptr;
};

TEST_F(MainFrameTest, TheStoredPlacementIsTakenOnlyWhenItIsWholeAndSized) {
  std::vector<uint8_t> Sixteen = posBytes(40, 30, 740, 630, 0);
  Sixteen.resize(16);
  struct Case {
    const char *Name;
    std::vector<uint8_t> Pos;
    bool Taken;
  } const Cases[] = {
      {"whole", posBytes(40, 30, 740, 630, 0), true},
      {"sixteen bytes", Sixteen, false},
      {"no width", posBytes(40, 30, 40, 630, 0), false},
      {"upside down", posBytes(40, 630, 740, 30, 0), false},
      {"missing", {}, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    App.WriteProfileString("Settings", "Pos", nullptr);
    if (!C.Pos.empty())
      storePos(C.Pos);
    ASSERT_TRUE(makeFrame());
    if (C.Taken) {
      EXPECT_EQ(frameRect(), CRect(40, 30, 740, 630));
    } else {
      // The platform's place, at least 560 high after the first size.
      EXPECT_GE(frameRect().Height(), 560);
      EXPECT_LE(frameRect().bottom, GetSystemMetrics(SM_CYSCREEN));
    }
    Frame->DestroyWindow();
  }
}

TEST_F(MainFrameTest, APlacementPartlyOffTheScreenIsNotKept) {
  storePos(posBytes(40, 30, 740, 630, 0));
  ASSERT_TRUE(makeFrame());
  Frame->MoveWindow(100, 60, 700, 600);
  Frame->MoveWindow(-50, 60, 700, 600); // partly off the left edge
  EXPECT_EQ(Frame->Placement().Left, 100);
  Frame->DestroyWindow();
  // The last placement fully on the screen, field by field, little-endian.
  EXPECT_EQ(storedPos(), posBytes(100, 60, 800, 660, 0));
  ASSERT_TRUE(makeFrame());
  EXPECT_EQ(frameRect(), CRect(100, 60, 800, 660));
}

TEST_F(MainFrameTest, TheFrameWithItsToolbarInBothSizesAndItsStatusBar) {
  storePos(posBytes(0, 0, 760, 560, 0));
  ASSERT_TRUE(makeFrame());
  CToolBar &Bar = Frame->ToolBar();
  EXPECT_EQ(DWORD(Bar.SendMessage(TB_GETBUTTONSIZE)), DWORD(MAKELONG(31, 30)));
  EXPECT_EQ(Frame->StatusBar().GetCount(), 1);
  EXPECT_NE(Frame->View()->GetSafeHwnd(), nullptr);
  EXPECT_EQ(::GetDlgCtrlID(Frame->View()->GetSafeHwnd()), 59648);
  Frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  pumpView();
  auto Small = tavisk::ui::renderWindow(FrameWindow);
  ASSERT_TRUE(Small);
  EXPECT_TRUE(gold::matchesGolden(*Small, SHELFVIEW_GOLDEN_DIR "/frame_small_toolbar.png", {8, 60}));
  Frame->SendMessage(WM_COMMAND, ids::ChangeToolbarSize, 0);
  EXPECT_EQ(DWORD(Bar.SendMessage(TB_GETBUTTONSIZE)), DWORD(MAKELONG(39, 38)));
  Frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  pumpView();
  auto Large = tavisk::ui::renderWindow(FrameWindow);
  ASSERT_TRUE(Large);
  EXPECT_TRUE(gold::matchesGolden(*Large, SHELFVIEW_GOLDEN_DIR "/frame_large_toolbar.png", {8, 60}));
  Frame->SendMessage(WM_COMMAND, ids::ChangeToolbarSize, 0);
  EXPECT_EQ(DWORD(Bar.SendMessage(TB_GETBUTTONSIZE)), DWORD(MAKELONG(31, 30)));
}

TEST_F(MainFrameTest, RegisteredMessagesReachTheViewOrAreAnsweredByTheFrame) {
  ASSERT_TRUE(makeFrame());
  const UINT *Messages = explorerMessages();
  EXPECT_EQ(Frame->SendMessage(Messages[1], 42, 100), 1);
  ASSERT_FALSE(pane(PaneKind::Icons).Selects.empty());
  EXPECT_EQ(pane(PaneKind::Icons).Selects.back(), std::make_pair(DWORD(42), true));
  const int Before = pane(PaneKind::Icons).Refreshes;
  EXPECT_EQ(Frame->SendMessage(Messages[10], 0, 0), 1);
  EXPECT_EQ(Frame->SendMessage(Messages[19], 0, 0), 1);
  EXPECT_EQ(pane(PaneKind::Icons).Refreshes, Before + 2);
  tavisk::kernel::takeShownMessageBoxes();
  EXPECT_EQ(Frame->SendMessage(Messages[14], 0, 0), 1);
  EXPECT_EQ(Frame->SendMessage(Messages[18], 0, 0), 1);
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0].Text, resText(ids::DenySuspend));
  EXPECT_EQ(Shown[1].Text, resText(ids::EndSessionRefused));
  // A drive that holds no removable library: asked to mount it anyway, the
  // failed mount stops there; asked only if it is one, nothing is mounted
  // and the view is refilled from the unchanged index.
  const int Quiet = pane(PaneKind::Icons).Refreshes;
  const int Cabinets = ViewApi->GetCabinetCount();
  tavisk::kernel::takeShownMessageBoxes();
  EXPECT_EQ(Frame->SendMessage(Messages[17], 'Q', 0), 1);
  pumpView();
  EXPECT_EQ(pane(PaneKind::Icons).Refreshes, Quiet);
  EXPECT_EQ(Frame->SendMessage(Messages[17], 'Q', 1), 1);
  pumpView();
  EXPECT_EQ(pane(PaneKind::Icons).Refreshes, Quiet + 1);
  EXPECT_EQ(ViewApi->GetCabinetCount(), Cabinets);
  EXPECT_EQ(takeTrace().back(), "WmMountCabinet Q 1");
  // A view command sent to the frame reaches the view.
  Frame->SendMessage(WM_COMMAND, 32816, 0);
  EXPECT_EQ(Frame->View()->ViewMode(), 2);
}

} // namespace
} // namespace shelfview::test
