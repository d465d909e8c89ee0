// The operation panel's window: its layouts, every lit state against its
// golden, and a click reaching only enabled buttons.
#include "tvdeck/panel/panel_wnd.h"

#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tvdeck;
using namespace tvdeck::panel;

namespace {

// A host with fixed answers. Sent commands, posted commands and message numbers all land in the
// one list Sent, so a test sees their order but not the route they took.
class PanelWndHost : public IPanelHost {
public:
  PanelDeck panelDeck() override { return Deck; }
  bool panelRecordingUnderWay() override { return false; }
  bool panelTimerRecording() override { return false; }
  bool panelCapsuleLoadedB() override { return true; }
  bool panelRecordedLength() override { return false; }
  void panelMarkPlaybackStop() override {}
  void panelTrace(const std::string &) override {}
  void panelSendCommand(UINT C) override { Sent.push_back(C); }
  void panelPostCommand(UINT C) override { Sent.push_back(C); }
  void panelSendMessage(UINT M, WPARAM, LPARAM) override { Sent.push_back(M); }
  bool panelGetVolume(DWORD *V) override {
    *V = 1000;
    return true;
  }
  bool panelPutVolume(DWORD) override { return true; }
  void panelSetAppVolume(DWORD) override {}
  uint16_t panelFindByCaption(const std::string &) override { return 9999; }
  bool panelChannelOfID(DWORD, uint16_t *, uint16_t *) override { return false; }
  bool panelAreaChannel(DWORD, uint16_t *, uint16_t *) override { return false; }
  void panelShowChannelMenu() override {}
  void panelShowVolumePopup() override {}
  bool panelAskChannelNumber(std::string *) override { return false; }

  PanelDeck Deck = PanelDeck::A;
  std::vector<UINT> Sent;
};

// Empties the thread's queue without waiting for more. WM_PAINT comes once other messages are
// gone, so an invalidated window gets painted here.
void pumpPanel() {
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

class PanelWndTest : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "PanelWndTestParent";
    // The class outlives a test: when several run in one process, a later registration fails and
    // CreateWindowEx finds the first one.
    RegisterClass(&Class);
    Parent = CreateWindowEx(0, Class.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 700, 560, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(Parent, nullptr);
    Font = CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic");
    Window = std::make_unique<CBasicOperationPanelWnd>(Panel, Font);
    ASSERT_TRUE(Window->Create(Parent, 1));
  }
  void TearDown() override {
    // The panel goes first, while the parent window and the font it was created with still exist.
    Window.reset();
    if (Parent)
      DestroyWindow(Parent);
    if (Font)
      DeleteObject(Font);
    pumpPanel();
  }
  // Invalidates and pumps before rendering, so that a state set just before is painted into the
  // picture. A failed render is reported by EXPECT and gives an empty image, since ASSERT cannot
  // be used in a function that returns a value.
  tavisk::ui::Image shot() {
    InvalidateRect(Window->hwnd(), nullptr, FALSE);
    pumpPanel();
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window->hwnd());
    EXPECT_TRUE(Shot);
    return Shot.value_or(tavisk::ui::Image{});
  }
  ::testing::AssertionResult matches(const char *Name) {
    // The labels are glyphs: masked; faces and symbols are compared.
    std::vector<RECT> Masks;
    for (UINT ID : {ChDown, ChMenu, ChUp, Tape, VolDown, VolPopup, VolUp}) {
      // The mask stops 2 pixels short of each side, which leaves the button's edge in the
      // comparison.
      RECT R = panelButtonRect(ID, false, 0);
      Masks.push_back(RECT{R.left + 2, R.top + 2, R.right - 2, R.bottom - 2});
    }
    return tavisk::testing::ui::matchesGolden(shot(), std::string(TVDECK_PANEL_GOLDEN_DIR "/") + Name, {8, 20}, Masks);
  }

  HWND Parent = nullptr;
  HFONT Font = nullptr;
  PanelWndHost Host;
  CBasicOperationWnd Panel{Host};
  std::unique_ptr<CBasicOperationPanelWnd> Window;
};

} // namespace

TEST_F(PanelWndTest, LayoutsPlaceThePanelAndItsButtons) {
  // The compact layout puts the panel 192 pixels higher: 501 - 309.
  EXPECT_EQ(panelPlace(false, 0, 0).top, 501);
  EXPECT_EQ(panelPlace(true, 0, 0).top, 309);
  const RECT Pause = panelButtonRect(panel::Pause, false, 128);
  EXPECT_EQ(std::vector<long>({Pause.left, Pause.right}), std::vector<long>({678, 710}));
  const RECT Rec = panelButtonRect(panel::Rec, true, 0);
  EXPECT_EQ(std::vector<long>({Rec.left, Rec.right, Rec.bottom}), std::vector<long>({162, 194, 20}));
  Window->LayoutButtons(true, 0, 0);
  RECT Placed{};
  // GetWindowRect answers in screen coordinates; the differences give a size that does not depend
  // on where the parent stands.
  GetWindowRect(Window->hwnd(), &Placed);
  EXPECT_EQ(Placed.right - Placed.left, 276);
  EXPECT_EQ(Placed.bottom - Placed.top, 34);
}

// Panel keeps its state between shots, so each light is put out before another button is lit.
// Pause alone stays lit at the end, for the compact shot.
TEST_F(PanelWndTest, EveryLitStateDrawsAsItsGolden) {
  Panel.ChangeDeck(); // deck A: Play and Pause disabled
  EXPECT_TRUE(matches("panel_deck_a.png"));
  Panel.SetRecButtonMode(0, 1);
  EXPECT_TRUE(matches("panel_rec_lit.png"));
  Panel.SetRecButtonMode(1, 1);
  EXPECT_TRUE(matches("panel_rec_second_mode_lit.png"));
  Panel.SetRecButtonMode(0, 0);
  Panel.SetStopButtonLit(1);
  EXPECT_TRUE(matches("panel_stop_lit.png"));
  Panel.SetStopButtonLit(0);
  Host.Deck = PanelDeck::B;
  Panel.ChangeDeck();
  Panel.SetPlayButtonLit(1);
  EXPECT_TRUE(matches("panel_deck_b_play_lit.png"));
  Panel.SetPlayButtonLit(0);
  Panel.SetPauseButtonLit(1);
  EXPECT_TRUE(matches("panel_deck_b_pause_lit.png"));
  Window->LayoutButtons(true, 0, 0);
  EXPECT_TRUE(matches("panel_compact_pause_lit.png"));
}

// On deck A Play is disabled and Tape is not. The whole list is compared, so a command from Play
// would show as an extra entry.
TEST_F(PanelWndTest, AClickReachesOnlyEnabledButtons) {
  Panel.ChangeDeck();
  const RECT Play = panelButtonRect(panel::Play, false, 0), Tape = panelButtonRect(panel::Tape, false, 0);
  // SendMessage returns after the window procedure has run, so nothing needs pumping before the
  // check.
  SendMessage(Window->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(Play.left + 5, 5));
  SendMessage(Window->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(Tape.left + 5, 5));
  EXPECT_EQ(Host.Sent, (std::vector<UINT>{CmdLaunchExplorer}));
}
