// How disabled and focused controls look: disabled text is embossed on
// buttons and check boxes as on menu items, a disabled icon button shows
// its icon embossed in grays, a disabled default button drops its frame, a
// disabled combo box shows the face and gray text, a multi-line check box
// keeps its focus frame round its text, and a restored caption shows the
// window's own icon.
#include "support/fixture.h"
#include "tools/testing/ui/image_compare.h"

#include "platform/gdi/gdi.h"
#include "platform/user/render.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace ui = tavisk::testing::ui;
using tavisk::ui::Image;

constexpr uint32_t White = 0xFFFFFF;

uint32_t red(uint32_t P) { return (P >> 16) & 0xFF; }
uint32_t green(uint32_t P) { return (P >> 8) & 0xFF; }
uint32_t blue(uint32_t P) { return P & 0xFF; }
bool gray(uint32_t P) { return red(P) == green(P) && green(P) == blue(P); }
// Text is smoothed: its pixels are told apart by brightness. Brighter than
// the face is the highlight of embossed text; a mid gray, its shadow; dark,
// ordinary text.
bool light(uint32_t P) { return gray(P) && red(P) > 0xD0; }
bool midGray(uint32_t P) { return gray(P) && red(P) >= 0x70 && red(P) <= 0xA8; }
bool dark(uint32_t P) { return red(P) < 0x50 && green(P) < 0x50 && blue(P) < 0x50; }

// Counts the pixels of a window's render inside R (window coordinates) that
// pass a test.
int count(const Image &Shot, RECT R, const std::function<bool(uint32_t)> &Test) {
  int N = 0;
  for (LONG Y = R.top; Y < R.bottom; ++Y)
    for (LONG X = R.left; X < R.right; ++X)
      N += Test(Shot.at(X, Y)) ? 1 : 0;
  return N;
}

class DisabledLookTest : public ::testing::Test {
protected:
  void SetUp() override {
    tavisk::user::test::testRoot();
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
    Class.lpszClassName = "LookHost";
    RegisterClass(&Class);
    Host = CreateWindow("LookHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                        nullptr);
    ASSERT_NE(Host, nullptr);
    Font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
  }
  void TearDown() override {
    DestroyWindow(Host);
    DeleteObject(Font);
  }
  HWND control(const char *Class, const char *Text, DWORD Style, int X, int Y, int W, int H, int Id = 10) {
    HWND C = CreateWindow(Class, Text, WS_CHILD | WS_VISIBLE | Style, X, Y, W, H, Host,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(Id)), nullptr, nullptr);
    SendMessage(C, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    return C;
  }
  Image shot() {
    UpdateWindow(Host);
    std::optional<Image> S = tavisk::ui::renderWindow(Host);
    EXPECT_TRUE(S);
    return S ? *S : Image{};
  }
  HWND Host = nullptr;
  HFONT Font = nullptr;
};

TEST_F(DisabledLookTest, DisabledButtonAndCheckBoxTextIsEmbossedLikeAMenuItem) {
  const struct {
    const char *What;
    DWORD Style;
    RECT Label; // inside the control's text, away from its edges and box
  } Cases[] = {
      {"push button", BS_PUSHBUTTON, {14, 14, 86, 29}},
      {"check box", BS_AUTOCHECKBOX, {28, 14, 100, 29}},
      {"radio button", BS_AUTORADIOBUTTON, {28, 14, 100, 29}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    HWND Button = control("Button", "Record Now", C.Style, 10, 10, 100, 23);
    const Image Enabled = shot();
    EnableWindow(Button, FALSE);
    const Image Disabled = shot();
    EXPECT_EQ(count(Enabled, C.Label, light), 0);
    EXPECT_GT(count(Disabled, C.Label, light), 20) << "the highlight under the gray";
    EXPECT_GT(count(Disabled, C.Label, midGray), 20);
    EXPECT_EQ(count(Disabled, C.Label, dark), 0);
    DestroyWindow(Button);
  }
}

TEST_F(DisabledLookTest, ADisabledIconButtonShowsItsIconInGrays) {
  HWND Button = control("Button", "", BS_PUSHBUTTON | BS_ICON, 10, 10, 52, 48);
  SendMessage(Button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(LoadIcon(nullptr, IDI_EXCLAMATION)));
  const RECT Icon{20, 18, 52, 50};
  const Image Enabled = shot();
  EXPECT_GT(count(Enabled, Icon, [](uint32_t P) { return !gray(P); }), 50) << "the icon in colour";
  EnableWindow(Button, FALSE);
  const Image Disabled = shot();
  EXPECT_EQ(count(Disabled, Icon, [](uint32_t P) { return !gray(P); }), 0);
  EXPECT_GT(count(Disabled, Icon, [](uint32_t P) { return P == White; }), 20) << "embossed";
  EXPECT_GT(count(Disabled, Icon, [](uint32_t P) { return P == 0x808080; }), 50);
}

TEST_F(DisabledLookTest, ADisabledDefaultButtonDropsItsFrame) {
  HWND Button = control("Button", "Next >", BS_DEFPUSHBUTTON, 10, 10, 75, 23);
  // The left edge's middle: black in the default frame, else the white of
  // the raised edge.
  EXPECT_EQ(shot().at(10, 21), 0u);
  EnableWindow(Button, FALSE);
  EXPECT_EQ(shot().at(10, 21), White);
}

TEST_F(DisabledLookTest, ADisabledComboBoxShowsTheFaceAndGrayText) {
  HWND List = control("ComboBox", "", CBS_DROPDOWNLIST, 10, 10, 150, 100);
  SendMessage(List, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Antenna"));
  SendMessage(List, CB_SETCURSEL, 0, 0);
  HWND Field = control("ComboBox", "Cable", CBS_DROPDOWN, 10, 50, 150, 100, 11);
  const RECT ListField{14, 14, 120, 27};
  EXPECT_GT(count(shot(), ListField, [](uint32_t P) { return P == White; }), 500);
  EnableWindow(List, FALSE);
  EnableWindow(Field, FALSE);
  const Image Disabled = shot();
  EXPECT_EQ(count(Disabled, ListField, [](uint32_t P) { return P == White; }), 0);
  EXPECT_EQ(count(Disabled, ListField, dark), 0) << "no black text";
  EXPECT_GT(count(Disabled, ListField, midGray), 10);
  // A drop-down's field is its edit control, disabled with it.
  HWND Edit = GetWindow(Field, GW_CHILD);
  while (Edit && !IsWindowVisible(Edit))
    Edit = GetWindow(Edit, GW_HWNDNEXT);
  ASSERT_NE(Edit, nullptr);
  EXPECT_FALSE(IsWindowEnabled(Edit));
  EnableWindow(Field, TRUE);
  EXPECT_TRUE(IsWindowEnabled(Edit));
}

TEST_F(DisabledLookTest, AMultiLineCheckBoxKeepsItsFocusFrameRoundItsText) {
  HWND Check = control("Button", "&Keep the tuned channels and only change the country (no scan)",
                       BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP, 10, 10, 200, 40);
  const Image Plain = shot();
  SetFocus(Check);
  const Image Focused = shot();
  // Rows holding text (dark pixels) and rows the focus frame changed.
  const RECT Label{10 + 17, 10, 210, 50};
  int TextTop = 1000, TextBottom = -1, FrameTop = 1000, FrameBottom = -1;
  for (LONG Y = Label.top; Y < Label.bottom; ++Y)
    for (LONG X = Label.left; X < Label.right; ++X) {
      if (dark(Plain.at(X, Y))) {
        TextTop = std::min<int>(TextTop, Y);
        TextBottom = std::max<int>(TextBottom, Y);
      }
      if (Plain.at(X, Y) != Focused.at(X, Y)) {
        FrameTop = std::min<int>(FrameTop, Y);
        FrameBottom = std::max<int>(FrameBottom, Y);
      }
    }
  ASSERT_GE(TextBottom, TextTop) << "two lines of text";
  EXPECT_GT(TextBottom - TextTop, 13) << "two lines of text";
  EXPECT_LT(FrameTop, TextTop) << "the frame's top runs above the text";
  EXPECT_GT(FrameBottom, TextBottom) << "the frame's bottom runs below the text";
  // The lines are centred beside the box, as a single line is.
  EXPECT_NEAR((TextTop + TextBottom) / 2.0, 30, 3);
  std::optional<Image> Picture = tavisk::ui::renderWindow(Check);
  ASSERT_TRUE(Picture);
  EXPECT_TRUE(ui::matchesGolden(*Picture, USER_GOLDEN_DIR "/focused_multiline_check.png", {8, 20}));
}

TEST_F(DisabledLookTest, ARestoredCaptionShowsTheWindowsOwnIcon) {
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "IconFrame";
  RegisterClass(&Class);
  const DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
  HWND Frame = CreateWindow("IconFrame", "Server", Style, 100, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Frame, nullptr);
  // Where the icon goes: one pixel into the caption bar, inside the frame.
  const RECT Icon{4, 4, 20, 20};
  auto colours = [&] {
    std::optional<Image> S = tavisk::ui::renderWindow(Frame);
    // The exclamation icon's yellow, where the caption is navy and white.
    return S ? count(*S, Icon, [](uint32_t P) { return red(P) > blue(P) + 0x40; }) : -1;
  };
  EXPECT_EQ(colours(), 0) << "without an icon of its own, none";
  EXPECT_EQ(SendMessage(Frame, WM_NCHITTEST, 0, MAKELPARAM(100 + 12, 100 + 12)), HTCAPTION);
  SendMessage(Frame, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(LoadIcon(nullptr, IDI_EXCLAMATION)));
  EXPECT_GT(colours(), 20);
  EXPECT_EQ(SendMessage(Frame, WM_NCHITTEST, 0, MAKELPARAM(100 + 12, 100 + 12)), HTSYSMENU);
  // Minimised and restored, the same.
  SendMessage(Frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SendMessage(Frame, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(Frame));
  EXPECT_GT(colours(), 20);
  DestroyWindow(Frame);
}

} // namespace
