// A list-view item dragged from this process onto a drop target of another
// (helpers/mfc_peer.cpp drop-target): the class library's data source and
// drop target carry a 4-byte registered format, copy or move by the keys.
#include "platform/mfc/mfc.h"
#include "platform/mfc/ole.h"
#include "support/drag_support.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace tavisk::user::test;
using tavisk::shell::test::key;
using tavisk::shell::test::mouseAt;

namespace {

// The default source, telling the test when the drag loop runs.
class WatchedSource : public COleDropSource {
public:
  std::atomic<bool> Started{false};
  SCODE GiveFeedback(DROPEFFECT Effect) override {
    Started = true;
    return COleDropSource::GiveFeedback(Effect);
  }
};

// A window holding a report list of capsules; dragging an item offers the
// item's capsule id in the capsule format.
class CapsuleWindow : public CWnd {
public:
  CListCtrl List;
  CLIPFORMAT Format = 0;
  WatchedSource Source;
  std::vector<DROPEFFECT> Effects;

protected:
  afx_msg void OnBeginDrag(NMHDR *Header, LRESULT *Result) {
    const auto *Item = reinterpret_cast<const NMLISTVIEW *>(Header);
    const uint32_t Id = static_cast<uint32_t>(List.GetItemData(Item->iItem));
    HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, sizeof Id);
    std::memcpy(GlobalLock(Block), &Id, sizeof Id);
    GlobalUnlock(Block);
    COleDataSource Data;
    Data.CacheGlobalData(Format, Block);
    Effects.push_back(Data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, nullptr, &Source));
    *Result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CapsuleWindow, CWnd)
  ON_NOTIFY(LVN_BEGINDRAG, 1, &CapsuleWindow::OnBeginDrag)
END_MESSAGE_MAP()

class ListDragTest : public ::testing::Test {
protected:
  void SetUp() override {
    testRoot();
    ASSERT_TRUE(AfxOleInit());
    Window.Format = static_cast<CLIPFORMAT>(RegisterClipboardFormat("VidmoraCapsuleTape"));
    ASSERT_TRUE(Window.CreateEx(0, nullptr, "capsules", WS_POPUP | WS_VISIBLE, 10, 10, 200, 200, nullptr, nullptr));
    ASSERT_TRUE(Window.List.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 200, 200), &Window, 1));
    Window.List.InsertColumn(0, "Capsule", LVCFMT_LEFT, 180);
    const uint32_t Ids[] = {0x2A, 0x01020304};
    for (int I = 0; I < 2; ++I) {
      Window.List.InsertItem(I, I ? "Late film" : "Evening news");
      Window.List.SetItemData(I, Ids[I]);
    }
    Window.SetForegroundWindow();
    Window.List.SetFocus();
  }
  void TearDown() override {
    Window.DestroyWindow();
    OleUninitialize();
  }

  static bool peerShown() {
    HWND W = FindWindow(nullptr, "capsule drop");
    return W && IsWindowVisible(W);
  }

  // Presses the button on the item, moves far enough to begin its drag,
  // and once the drag runs sends Moves from a second thread.
  void dragItem(int Item, std::vector<INPUT> Moves) {
    CRect Rect;
    ASSERT_TRUE(Window.List.GetItemRect(Item, &Rect, LVIR_LABEL));
    CPoint At = Rect.CenterPoint();
    Window.List.ClientToScreen(&At);
    std::atomic<bool> Fed{false};
    Window.Source.Started = false;
    std::thread Feeder([&] {
      while (!Window.Source.Started)
        std::this_thread::yield();
      for (INPUT &In : Moves)
        SendInput(1, &In, sizeof In);
      Fed = true;
    });
    INPUT Begin[] = {mouseAt(At, MOUSEEVENTF_LEFTDOWN), mouseAt(CPoint(At.x + 12, At.y + 12), 0)};
    SendInput(2, Begin, sizeof(INPUT));
    const size_t Before = Window.Effects.size();
    const bool Ended = pumpUntil([&] { return Window.Effects.size() > Before && Fed; }, 20000);
    if (!Ended) {
      Window.Source.Started = true; // frees the feeder
      INPUT Up = mouseAt(At, MOUSEEVENTF_LEFTUP);
      SendInput(1, &Up, sizeof Up);
    }
    Feeder.join();
    ASSERT_TRUE(Ended) << "the drag never began or never ended";
  }

  CapsuleWindow Window;
  const POINT Over{360, 60};
};

TEST_F(ListDragTest, AListItemDraggedToAnotherProcessIsCopiedOrMovedByTheKeys) {
  Child Peer("mfc_peer", {"drop-target"}, true);
  ASSERT_TRUE(pumpUntil(peerShown, 20000));

  dragItem(0, {mouseAt(Over, 0), mouseAt(Over, 0), mouseAt(Over, MOUSEEVENTF_LEFTUP)});
  dragItem(1, {mouseAt(Over, 0), key(VK_CONTROL, false), mouseAt(Over, 0),
               mouseAt(Over, MOUSEEVENTF_LEFTUP), key(VK_CONTROL, true)});
  // Esc cancels: nothing reaches the target.
  dragItem(0, {mouseAt(Over, 0), key(VK_ESCAPE, false), key(VK_ESCAPE, true),
               mouseAt(Over, MOUSEEVENTF_LEFTUP)});
  EXPECT_EQ(Window.Effects, (std::vector<DROPEFFECT>{DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_NONE}));

  Peer.kill();
  Peer.reap();
  EXPECT_EQ(Peer.output(), "drop 2 2a000000\ndrop 1 04030201\n");
}

} // namespace
