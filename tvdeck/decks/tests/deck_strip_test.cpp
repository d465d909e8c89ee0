// The deck strips as windows: their look (active and inactive, with and
// without a recording) against goldens, and the mouse reaching the strip's
// rules through the window.
#include "tvdeck/decks/deck_strip_wnd.h"

#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace tvdeck;

namespace {

// Answers the decks' questions from plain fields and records the commands they send. Timers,
// capture, cursor and invalidation do nothing, so a test drives painting and mouse messages
// itself.
class StripFakeHost : public IDeckInfoHost {
public:
  bool deckRecordingUnderWay() override { return Recording; }
  int deckActive() override { return Active; }
  bool deckCompactWindow() override { return false; }
  DWORD deckExtraWidth() override { return 0; }
  DWORD deckExtraHeight() override { return 0; }
  std::string deckString(UINT ID) override {
    static const std::map<UINT, std::string> Strings = {
        {62004, "%lu:%02lu:%02lu"}, {62005, "%lu:%02lu:%02lu"}, {62008, "TV"}, {62010, "-:--:--"}, {63504, ""}};
    auto It = Strings.find(ID);
    // An ID outside the table gives an empty text, not a failure.
    return It == Strings.end() ? "" : It->second;
  }
  std::string deckQualityCaption(int) override { return "Standard"; }
  void deckTrace(const std::string &) override {}
  void deckInvalidate(const RECT &) override {}
  void deckSetTimer(UINT, UINT) override {}
  void deckKillTimer(UINT) override {}
  void deckSendCommand(UINT C) override { Sent.push_back(C); }
  void deckSleep(UINT) override {}
  void deckSetCursor(UINT) override {}
  void deckCapture(bool) override {}

  bool Recording = true;
  int Active = 0;
  std::vector<UINT> Sent;
};

// Empties the queue without waiting, pending paints included, so the windows are up to date when
// it returns.
void pumpStrips() {
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

class DeckStripTest : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "DeckStripTestParent";
    // The result is not checked: from the second test in the same process on, the class name is
    // already registered and the existing class serves.
    RegisterClass(&Class);
    Parent = CreateWindowEx(0, Class.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 100, nullptr, nullptr,
                            nullptr, nullptr);
    // A failure here skips the test body but TearDown still runs, which is why it checks the
    // parent and each font before releasing them.
    ASSERT_NE(Parent, nullptr);
    // Negative heights ask for the character height in pixels, without the internal leading.
    Fonts.DeckText = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic");
    Fonts.UpperTime = CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic");
    Fonts.LowerTime = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic");
    A.InitAsDeckA();
    B.InitAsDeckB();
  }
  void TearDown() override {
    // The strips go before the parent, whose destruction would take their windows with it, and
    // before the fonts they were built with.
    StripA.reset();
    StripB.reset();
    if (Parent)
      DestroyWindow(Parent);
    for (HFONT F : {Fonts.DeckText, Fonts.UpperTime, Fonts.LowerTime})
      if (F)
        DeleteObject(F);
    pumpStrips();
  }
  // Kept out of SetUp so that a test can fill the decks before their windows first paint, or do
  // without these two strips.
  void make() {
    StripA = std::make_unique<CDeckInfoWnd>(A, Fonts);
    StripB = std::make_unique<CDeckInfoWnd>(B, Fonts);
    ASSERT_TRUE(StripA->Create(Parent, 14, 10, 1));
    ASSERT_TRUE(StripB->Create(Parent, 320, 10, 2));
    pumpStrips();
  }
  tavisk::ui::Image shot(const CDeckInfoWnd &Strip) {
    // Forces a fresh paint, so that changes made to the deck or the host since the last shot are
    // in the picture.
    InvalidateRect(Strip.hwnd(), nullptr, FALSE);
    pumpStrips();
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Strip.hwnd());
    EXPECT_TRUE(Shot);
    // A failed capture is reported above and yields an empty image, so the test goes on without
    // reading an empty optional.
    return Shot.value_or(tavisk::ui::Image{});
  }
  // The texts are glyphs: compared by their tests, masked here.
  static std::vector<RECT> textMasks() {
    using namespace deckinfo;
    return {DeckButtonArea, TitleArea, UpperTimeArea, LowerTimeArea, ChannelArea, QualityArea};
  }

  HWND Parent = nullptr;
  DeckStripFonts Fonts;
  // The order of these members matters: the decks hold the host and the strips are built on the
  // decks and fonts, so the strips must be declared last to be destroyed first.
  StripFakeHost Host;
  CDeckInfo A{Host}, B{Host};
  std::unique_ptr<CDeckInfoWnd> StripA, StripB;
};

} // namespace

TEST_F(DeckStripTest, ActiveAndInactiveStripsDrawAsTheirGoldens) {
  A.SetTitle("News at Nine");
  A.SetChannelText("12 NHK");
  A.SetRecMode(17);
  A.SetUpperTime(3725999);
  A.SetLowerTime(2110000);
  A.SetAudioIcon(1);
  B.SetTitle("A film recorded last week with a long title");
  B.SetRecMode(17);
  B.SetUpperTime(0);
  B.SetLowerTime(5400000);
  make();
  // The host still names deck 0 as active, so A is the active strip and B the inactive one. Both
  // shots are taken before the host's answer changes below.
  const tavisk::ui::Image ActiveA = shot(*StripA), InactiveB = shot(*StripB);
  // The unscaled strip size. The full screen test derives its factor 512 / 306 from this width.
  ASSERT_EQ(ActiveA.Width, 306);
  ASSERT_EQ(ActiveA.Height, 33);
  EXPECT_TRUE(
      tavisk::testing::ui::matchesGolden(ActiveA, TVDECK_DECKS_GOLDEN_DIR "/deck_a_active.png", {8, 40}, textMasks()));
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(InactiveB, TVDECK_DECKS_GOLDEN_DIR "/deck_b_inactive.png", {8, 40},
                                                 textMasks()));
  // The other deck active; deck A without a recording shows no upper time.
  Host.Active = 1;
  // Just the host's answers change here. The windows stay the same, and the repaint in shot() has
  // to pick the new state up.
  Host.Recording = false;
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(shot(*StripA), TVDECK_DECKS_GOLDEN_DIR "/deck_a_inactive.png", {8, 40},
                                                 textMasks()));
  EXPECT_EQ(A.upperTimeText(), "-:--:--");
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(shot(*StripB), TVDECK_DECKS_GOLDEN_DIR "/deck_b_active.png", {8, 40},
                                                 textMasks()));
}

TEST_F(DeckStripTest, AClickOnTheWindowSelectsItsDeck) {
  make();
  // Press and release at one point select deck B with a single command, 33001.
  SendMessage(StripB->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
  SendMessage(StripB->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(100, 10));
  SendMessage(StripA->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
  SendMessage(StripA->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(102, 11));
  // The coordinates belong to strip A, which starts at 14 in the parent: x 400 is 414 there,
  // inside strip B that starts at 320. The press has already sent 33000, and the release over the
  // other deck adds 32851.
  SendMessage(StripA->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(400, 11));
  EXPECT_EQ(Host.Sent, (std::vector<UINT>{33001, 33000, 32851}));
}

TEST_F(DeckStripTest, TheFullScreenStripDrawsAtItsScaleAndOnlySelects) {
  // Corner and size are scaled and cut to whole pixels separately. At 2.5 the left edge 7 becomes
  // 17 and the width 39 becomes 97, so the right edge is 114, whereas scaling 46 directly would
  // give 115.
  struct Case {
    RECT In;
    float Scale;
    RECT Out;
  } Cases[] = {{{210, 4, 300, 16}, 1.0f, {210, 4, 300, 16}},
               {{210, 4, 300, 16}, 512 / 306.0f, {351, 6, 501, 26}},
               {{7, 6, 46, 26}, 2.5f, {17, 15, 114, 65}}};
  for (const Case &C : Cases) {
    const RECT R = scaledRect(C.In, C.Scale);
    EXPECT_EQ(std::vector<long>({R.left, R.top, R.right, R.bottom}),
              std::vector<long>({C.Out.left, C.Out.top, C.Out.right, C.Out.bottom}))
        << C.Scale;
  }

  HFONT Big = CreateFont(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic");
  HFONT BigTime = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic");
  const DeckStripFonts FullFonts{Big, BigTime, Big};
  A.SetTitle("News at Nine");
  A.SetChannelText("12 NHK");
  A.SetRecMode(17);
  A.SetUpperTime(3725999);
  A.SetLowerTime(2110000);
  A.SetAudioIcon(2);
  {
    // The inner block destroys this window before its fonts are deleted below.
    CMaxDeckInfoWnd Full(A, FullFonts, 512);
    ASSERT_TRUE(Full.Create(Parent, 0, 0, 3));
    RECT Client{};
    GetClientRect(Full.hwnd(), &Client);
    EXPECT_EQ(Client.right, 512);
    // The height follows the width's factor: 33 x 512 / 306 is 55.2, cut to 55.
    EXPECT_EQ(Client.bottom, 55);
    // The masks must grow by the same factor as the strip, or they would miss the larger texts.
    std::vector<RECT> Masks;
    for (const RECT &R : textMasks())
      Masks.push_back(scaledRect(R, 512 / 306.0f));
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(shot(Full), TVDECK_DECKS_GOLDEN_DIR "/deck_a_full_screen.png",
                                                   {8, 80}, Masks));
    // No drag there: a release over where deck B lies selects deck A only.
    SendMessage(Full.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessage(Full.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(400, 10));
    // This test sends no other clicks, so the single 33000 comes from the press or release above
    // and no drag command follows it.
    EXPECT_EQ(Host.Sent, (std::vector<UINT>{33000}));
  }
  DeleteObject(Big);
  DeleteObject(BigTime);
}
