// A drag from this process onto a drop target of another one
// (helpers/shell_peer.cpp drop-target).
#include "support/drag_support.h"
#include "support/fixture.h"

#include "platform/com/objbase.h"
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

using namespace tavisk::user::test;
using namespace tavisk::shell::test;

namespace {

// Each test starts a peer process that shows the target window, waits until it is visible, then
// drags from Source with scripted input.
class CrossProcessDragTest : public ::testing::Test {
protected:
  void SetUp() override {
    testRoot();
    OleInitialize(nullptr);
    Format = static_cast<CLIPFORMAT>(RegisterClipboardFormat("VidmoraCapsuleTape"));
    WNDCLASS C{};
    C.lpfnWndProc = DefWindowProc;
    C.lpszClassName = "DragSource";
    RegisterClass(&C);
    Source = CreateWindowEx(0, "DragSource", "source", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100,
                            nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(Source);
    SetFocus(Source);
  }
  void TearDown() override {
    DestroyWindow(Source);
    OleUninitialize();
  }

  // Finds the peer's window by class and title. Both peer modes create the same window, so this
  // serves both tests.
  static bool peerShown() {
    HWND W = FindWindow("ShellPeerDrop", "drop here");
    return W && IsWindowVisible(W);
  }

  // The start point 50, 50 lies inside Source, which covers 10 to 110 on both axes.
  HRESULT drag(IDataObject *Data, std::vector<INPUT> Moves, DWORD &Effect) {
    return runDrag(Data, DROPEFFECT_COPY | DROPEFFECT_MOVE, POINT{50, 50}, std::move(Moves),
                   Effect);
  }

  CLIPFORMAT Format = 0;
  HWND Source = nullptr;
  // The middle of the peer's window, which starts at 300, 10 and is 100 wide and high; Source ends
  // at 110, so the two do not overlap.
  const POINT Over{350, 60};
};

TEST_F(CrossProcessDragTest, TargetInAnotherProcessReadsTheBytesWithMoveOrCopyByKeys) {
  Child Peer("shell_peer", {"drop-target"}, true);
  ASSERT_TRUE(pumpUntil(peerShown, 20000));
  IDataObject *Data = capsuleData(Format, 42);

  // 99 is none of the effects expected below, so an Effect that was not written shows up as a
  // failure.
  DWORD Effect = 99;
  ASSERT_EQ(drag(Data, {mouseAt(Over, 0), mouseAt(Over, MOUSEEVENTF_LEFTUP)}, Effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_MOVE);
  // Ctrl goes down over the target and comes up only after the button, so it is still held at the
  // drop and turns the move into a copy.
  ASSERT_EQ(drag(Data,
                 {mouseAt(Over, 0), key(VK_CONTROL, false), mouseAt(Over, 0),
                  mouseAt(Over, MOUSEEVENTF_LEFTUP), key(VK_CONTROL, true)},
                 Effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_COPY);
  Data->Release();

  // The peer pumps messages until killed. It flushes after each drop, so its lines are already
  // written by then.
  Peer.kill();
  Peer.reap();
  // Effect 2 is a move and 1 a copy; 42 is 0x2a, stored as four bytes with the lowest first.
  EXPECT_EQ(Peer.output(), "drop 2 2a000000\ndrop 1 2a000000\n");
}

TEST_F(CrossProcessDragTest, ATargetWhoseProcessDiesEndsTheDragWithNoEffect) {
  Child Peer("shell_peer", {"drop-target-dies"});
  ASSERT_TRUE(pumpUntil(peerShown, 20000));
  IDataObject *Data = capsuleData(Format, 42);
  DWORD Effect = 99;
  // The peer exits inside DragEnter, yet the drag must still run to the button release and return,
  // with no effect.
  ASSERT_EQ(drag(Data, {mouseAt(Over, 0), mouseAt(Over, 0), mouseAt(Over, MOUSEEVENTF_LEFTUP)},
                 Effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, DROPEFFECT_NONE);
  // 3 is the code the peer passes to _exit in DragEnter, which proves that the drag did reach it.
  EXPECT_EQ(Peer.wait(20000), 3);
  Data->Release();
}

} // namespace
