// The drawing helpers: classic edges, focus frames, frame controls and
// formatted text, probed on a memory bitmap. Text is checked by where its
// ink falls, never pixel for pixel.
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// ink() takes a pixel of exactly this colour as untouched, so it must differ from the colours the
// tables below expect. Being close to Black does no harm, since colours are compared for equality.
const COLORREF Paper = RGB(1, 2, 3); // a colour no helper draws
const COLORREF White = RGB(255, 255, 255), Black = RGB(0, 0, 0);
// Written out as numbers rather than read through GetSysColor, so a changed system colour makes
// these tests fail instead of moving the expectation along with it.
const COLORREF Light = RGB(223, 223, 223), Shadow = RGB(128, 128, 128), Face = RGB(192, 192, 192);

class Surface {
public:
  // The members W and H are set before the body runs because clear() sizes its fill from them. The
  // bitmap has to be selected before that fill, as a new memory DC holds only a one-pixel
  // monochrome bitmap.
  Surface(int W, int H) : W(W), H(H) {
    Dc = CreateCompatibleDC(nullptr);
    // At 32 bits a pixel RGB(1, 2, 3) is stored exactly, so at() reads back the value that was
    // drawn.
    Bitmap = CreateBitmap(W, H, 1, 32, nullptr);
    Old = SelectObject(Dc, Bitmap);
    clear();
  }
  // The old bitmap goes back first, because a bitmap still selected into a DC cannot be deleted.
  ~Surface() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bitmap);
  }
  // A copy would delete the same DC and bitmap a second time.
  Surface(const Surface &) = delete;
  Surface &operator=(const Surface &) = delete;
  // Tests that draw several cases on one surface call this before each, or the ink of the last
  // case would be counted in the next.
  void clear() {
    HBRUSH B = CreateSolidBrush(Paper);
    RECT All{0, 0, W, H};
    FillRect(Dc, &All, B);
    DeleteObject(B);
  }
  COLORREF at(int X, int Y) const { return GetPixel(Dc, X, Y); }
  // The box round every pixel that is not paper; empty when none is.
  RECT ink() const {
    // The box starts inside out, so the first inked pixel sets all four sides: a lone pixel at (5,
    // 7) gives {5, 7, 6, 8}, with right and bottom exclusive. With no ink it stays {W, H, 0, 0},
    // which callers recognise by right being 0 or left not being below right.
    RECT Box{W, H, 0, 0};
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        if (at(X, Y) != Paper) {
          Box.left = std::min<LONG>(Box.left, X);
          Box.top = std::min<LONG>(Box.top, Y);
          Box.right = std::max<LONG>(Box.right, X + 1);
          Box.bottom = std::max<LONG>(Box.bottom, Y + 1);
        }
    return Box;
  }
  HDC Dc;
  int W, H;

private:
  HBITMAP Bitmap;
  HGDIOBJ Old;
};

TEST(DrawEdgeTest, EachEdgeKindPaintsItsClassicColours) {
  struct Case {
    const char *What;
    UINT Edge, Flags;
    COLORREF Outer, Inner;             // top-left pixels of the outer and inner lines
    COLORREF OuterShade, InnerShade;   // bottom-right pixels of the same lines
    // Paper where the interior must stay untouched; only the row with BF_MIDDLE expects it filled.
    COLORREF Middle;
  };
  // Raised edges are light at the top left and dark at the bottom right, and sunken ones the
  // reverse. BF_SOFT swaps the two light lines of a raised edge, etched and bump join one line of
  // each kind, and flat and mono use one colour all round for each line.
  const Case Cases[] = {
      {"raised", EDGE_RAISED, BF_RECT, Light, White, Black, Shadow, Paper},
      {"raised soft", EDGE_RAISED, BF_RECT | BF_SOFT, White, Light, Black, Shadow, Paper},
      {"sunken", EDGE_SUNKEN, BF_RECT, Shadow, Black, White, Light, Paper},
      {"etched", EDGE_ETCHED, BF_RECT, Shadow, White, White, Shadow, Paper},
      {"bump", EDGE_BUMP, BF_RECT, Light, Black, Black, Light, Paper},
      {"raised with middle", EDGE_RAISED, BF_RECT | BF_MIDDLE, Light, White, Black, Shadow, Face},
      {"flat", EDGE_SUNKEN, BF_RECT | BF_FLAT, Shadow, Face, Shadow, Face, Paper},
      {"mono", EDGE_SUNKEN, BF_RECT | BF_MONO, Black, White, Black, White, Paper},
  };
  Surface S(20, 20);
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // Without this the face colour filled by "raised with middle" would still be at the centre
    // when the flat case expects Paper there.
    S.clear();
    // Made anew for each case, because BF_ADJUST shrinks it.
    RECT R{0, 0, 20, 20};
    // BF_ADJUST turns R into the interior: two one-pixel lines a side take left from 0 to 2 and
    // bottom from 20 to 18.
    ASSERT_TRUE(DrawEdge(S.Dc, &R, C.Edge, C.Flags | BF_ADJUST));
    EXPECT_EQ(S.at(0, 0), C.Outer);
    EXPECT_EQ(S.at(0, 10), C.Outer);
    EXPECT_EQ(S.at(1, 1), C.Inner);
    EXPECT_EQ(S.at(19, 19), C.OuterShade);
    EXPECT_EQ(S.at(19, 0), C.OuterShade); // the bottom and right lines own the corners
    EXPECT_EQ(S.at(18, 18), C.InnerShade);
    EXPECT_EQ(S.at(10, 10), C.Middle);
    EXPECT_EQ(R.left, 2);
    EXPECT_EQ(R.bottom, 18);
  }
  // Only the sides asked for.
  S.clear();
  RECT R{0, 0, 20, 20};
  ASSERT_TRUE(DrawEdge(S.Dc, &R, EDGE_RAISED, BF_TOP | BF_ADJUST));
  EXPECT_EQ(S.at(5, 0), Light);
  EXPECT_EQ(S.at(5, 1), White);
  EXPECT_EQ(S.at(0, 10), Paper);
  EXPECT_EQ(S.at(19, 19), Paper);
  // Only the side that was drawn moves in.
  EXPECT_EQ(R.top, 2);
  EXPECT_EQ(R.left, 0);

  // Reset first, so the code read afterwards can only come from the failing call.
  SetLastError(0);
  EXPECT_FALSE(DrawEdge(nullptr, &R, EDGE_RAISED, BF_RECT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(DrawEdgeTest, SystemColourBrushesSurviveADelete) {
  // This local hides the colour constant Face, which is why the grey is written out as a number
  // further down.
  HBRUSH Face = GetSysColorBrush(COLOR_BTNFACE);
  ASSERT_TRUE(Face);
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), Face);
  // The result is not checked; what counts is that the shared brush still paints afterwards.
  DeleteObject(Face);
  Surface S(4, 4);
  RECT R{0, 0, 4, 4};
  EXPECT_TRUE(FillRect(S.Dc, &R, Face));
  EXPECT_EQ(S.at(1, 1), Face == nullptr ? Paper : RGB(192, 192, 192));
  EXPECT_EQ(GetSysColorBrush(-1), nullptr);
}

TEST(DrawEdgeTest, AFocusFrameInvertsEveryOtherPixelAndASecondOneRestoresThem) {
  Surface S(12, 10);
  RECT R{1, 1, 11, 9};
  ASSERT_TRUE(DrawFocusRect(S.Dc, &R));
  // Paper with its bits flipped: 255 - 1, 255 - 2 and 255 - 3.
  const COLORREF Inverted = RGB(254, 253, 252);
  for (int X = 1; X < 11; ++X) {
    // A pixel is inverted when x + y is even: on row 1 that is x = 1, 3, 5, and on row 8, the last
    // one inside bottom = 9, it is x = 2, 4, 6.
    EXPECT_EQ(S.at(X, 1), (X + 1) % 2 == 0 ? Inverted : Paper) << X;
    EXPECT_EQ(S.at(X, 8), (X + 8) % 2 == 0 ? Inverted : Paper) << X;
  }
  for (int Y = 2; Y < 8; ++Y)
    EXPECT_EQ(S.at(1, Y), (1 + Y) % 2 == 0 ? Inverted : Paper) << Y;
  EXPECT_EQ(S.at(5, 5), Paper); // inside untouched
  EXPECT_EQ(S.at(0, 0), Paper); // outside untouched
  // Inverting the same pixels twice gives the first colours back, so ink() finds nothing and its
  // right side stays 0.
  ASSERT_TRUE(DrawFocusRect(S.Dc, &R));
  EXPECT_EQ(S.ink().right, 0) << "the second frame restores every pixel";
}

TEST(DrawFrameControlTest, ButtonsChecksAndCaptionGlyphs) {
  Surface S(24, 24);
  struct Case {
    const char *What;
    UINT Type, State;
    COLORREF Corner;   // (0, 0)
    bool CentreInked;  // a glyph darker than the face at the centre
  };
  // The corner is Paper for check boxes and radio buttons, whose shape leaves (0, 0) unpainted,
  // while push, caption and scroll buttons draw their edge there.
  const Case Cases[] = {
      {"push button", DFC_BUTTON, DFCS_BUTTONPUSH, White, false},
      {"pushed button", DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED, Black, false},
      {"check box", DFC_BUTTON, DFCS_BUTTONCHECK, Paper, false},
      {"checked box", DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED, Paper, true},
      {"checked radio", DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED, Paper, true},
      {"close", DFC_CAPTION, DFCS_CAPTIONCLOSE, White, true},
      {"scroll down", DFC_SCROLL, DFCS_SCROLLDOWN, White, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    S.clear();
    RECT R{0, 0, 24, 24};
    ASSERT_TRUE(DrawFrameControl(S.Dc, &R, C.Type, C.State));
    EXPECT_EQ(S.at(0, 0), C.Corner);
    // One black pixel in the 4 x 4 block around the centre is enough, so the exact shape of a
    // glyph does not matter. Shadow grey does not count.
    bool Dark = false;
    for (int Y = 10; Y < 14; ++Y)
      for (int X = 10; X < 14; ++X)
        Dark = Dark || S.at(X, Y) == Black;
    EXPECT_EQ(Dark, C.CentreInked);
  }
  RECT R{0, 0, 24, 24};
  EXPECT_TRUE(DrawFrameControl(S.Dc, &R, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT));
  EXPECT_EQ(R.left, 2);
  // An unknown control type fails, as does a null DC.
  EXPECT_FALSE(DrawFrameControl(S.Dc, &R, 99, 0));
  EXPECT_FALSE(DrawFrameControl(nullptr, &R, DFC_BUTTON, 0));
}

class DrawTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    Font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    Old = SelectObject(S.Dc, Font);
    // An opaque background would be filled behind the letters and ink() would count it as ink.
    SetBkMode(S.Dc, TRANSPARENT);
    SetTextColor(S.Dc, Black);
    // Read after the font is selected, so the line height and ascent are those of the font under
    // test.
    GetTextMetrics(S.Dc, &Metrics);
  }
  // The font must leave the DC before it is deleted. S itself outlives this call, being a member.
  void TearDown() override {
    SelectObject(S.Dc, Old);
    DeleteObject(Font);
  }
  // Expected widths come from the same DC and font, so the tests hold whatever the font's real
  // pixel widths are. An ampersand counts here as an ordinary character.
  LONG width(const char *Text) {
    SIZE Size{};
    GetTextExtentPoint32(S.Dc, Text, static_cast<int>(strlen(Text)), &Size);
    return Size.cx;
  }
  Surface S{200, 100};
  HFONT Font = nullptr;
  HGDIOBJ Old = nullptr;
  TEXTMETRIC Metrics{};
};

TEST_F(DrawTextTest, MeasuringFollowsLinesPrefixesTabsBreaksAndEllipses) {
  const LONG H = Metrics.tmHeight;
  struct Case {
    const char *What;
    const char *Text;
    UINT Format;
    LONG RectWidth;
    const char *SameWidthAs; // the plain text whose extent the result matches
    LONG Lines;
  };
  // In the tab row the b lands on column 8, as after seven spaces. For several lines the width is
  // that of the widest one, "three" or "gamma".
  const Case Cases[] = {
      {"one line", "Record", DT_SINGLELINE, 200, "Record", 1},
      {"prefix", "&File", DT_SINGLELINE, 200, "File", 1},
      {"doubled prefix", "A&&B", DT_SINGLELINE, 200, "A&B", 1},
      {"no prefix", "&File", DT_SINGLELINE | DT_NOPREFIX, 200, "&File", 1},
      {"lines", "one\r\nthree\nsix", 0, 200, "three", 3},
      {"tabs", "a\tb", DT_EXPANDTABS | DT_SINGLELINE, 200, "a       b", 1},
      {"word break", "alpha beta gamma", DT_WORDBREAK, 0, "gamma", 3},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // Starting at 10 rather than 0 shows up a result that forgets the rectangle's origin. The
    // height starts at 0 and DT_CALCRECT has to grow it.
    RECT R{10, 10, 10 + C.RectWidth, 10};
    if (C.RectWidth == 0)
      R.right = 10 + width("gamma") + 2; // one word a line
    // With DT_CALCRECT nothing is drawn; the height comes back both as the result and in R, so
    // three lines give three times tmHeight in each.
    int Height = DrawText(S.Dc, C.Text, -1, &R, C.Format | DT_CALCRECT);
    EXPECT_EQ(Height, H * C.Lines);
    EXPECT_EQ(R.bottom - R.top, H * C.Lines);
    EXPECT_EQ(R.right - R.left, width(C.SameWidthAs));
  }
  // A count stops the text early.
  RECT R{0, 0, 200, 0};
  DrawText(S.Dc, "Recording", 6, &R, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(R.right, width("Record"));
  // An end ellipsis keeps the line inside the rectangle.
  RECT Narrow{0, 0, width("Recording sche"), 0};
  // The sentence is wider than the room given, so it must be shortened. A result wider than the
  // bare dots shows that some of the text was kept.
  DrawText(S.Dc, "Recording schedule for tonight", -1, &Narrow,
           DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(Narrow.right, width("Recording sche"));
  EXPECT_GT(Narrow.right, width("..."));
}

TEST_F(DrawTextTest, InkFallsWhereAlignmentAndClippingPutIt) {
  struct Case {
    const char *What;
    UINT Format;
    RECT Rect;
    bool InkAtLeft, InkAtRight; // ink within 3 pixels of the rectangle's sides
  };
  // Half of this width makes the clipped rectangle, so the cut text reaches both of its sides.
  const LONG W = width("Channel 4");
  const Case Cases[] = {
      {"left", DT_SINGLELINE, {20, 10, 180, 40}, true, false},
      {"right", DT_SINGLELINE | DT_RIGHT, {20, 10, 180, 40}, false, true},
      {"centre", DT_SINGLELINE | DT_CENTER, {20, 10, 180, 40}, false, false},
      {"clipped", DT_SINGLELINE, {20, 10, 20 + W / 2, 40}, true, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    S.clear();
    RECT R = C.Rect;
    DrawText(S.Dc, "Channel 4", -1, &R, C.Format);
    RECT Ink = S.ink();
    // An empty box has left 200 and right 0 and would pass the two bounds checks below, so missing
    // ink has to stop the test here.
    ASSERT_LT(Ink.left, Ink.right) << "nothing drawn";
    EXPECT_GE(Ink.left, C.Rect.left);
    EXPECT_LE(Ink.right, C.Rect.right);
    EXPECT_EQ(Ink.left - C.Rect.left <= 3, C.InkAtLeft);
    EXPECT_EQ(C.Rect.right - Ink.right <= 3, C.InkAtRight);
    EXPECT_GE(Ink.top, C.Rect.top);
  }
  // Centred both ways: as far from the left as from the right, and the
  // height returned reaches the bottom of the centred line.
  S.clear();
  RECT R{0, 0, 200, 100};
  int Bottom = DrawText(S.Dc, "Channel 4", -1, &R, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  RECT Ink = S.ink();
  EXPECT_NEAR(Ink.left, 200 - Ink.right, 3);
  // The result counts from the top of the rectangle: with a line height of 14, say, it is 43 + 14
  // = 57.
  EXPECT_EQ(Bottom, (100 - Metrics.tmHeight) / 2 + Metrics.tmHeight);
  EXPECT_GT(Ink.top, 30);
  // Without clipping, the text runs past a narrow rectangle.
  S.clear();
  RECT Small{20, 10, 30, 40};
  // The rectangle ends at x = 30, so ink beyond 40 can only come from unclipped text.
  DrawText(S.Dc, "Channel 4", -1, &Small, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(S.ink().right, 40);
}

TEST_F(DrawTextTest, APrefixUnderlinesItsCharacterUnlessHidden) {
  struct Case {
    UINT Format;
    bool Underlined;
  };
  const Case Cases[] = {{DT_SINGLELINE, true}, {DT_SINGLELINE | DT_HIDEPREFIX, false}};
  // The text starts at y = 10 and its baseline lies tmAscent below. An x does not reach under the
  // baseline, so ink on this row comes from the underline.
  const LONG Row = 10 + Metrics.tmAscent + 1;
  for (const Case &C : Cases) {
    S.clear();
    RECT R{10, 10, 190, 60};
    DrawText(S.Dc, "x&x", -1, &R, C.Format);
    // Under the second x, from its left edge: a full row of ink.
    const LONG From = 10 + width("x"), To = 10 + width("xx");
    // The row counts as underlined only when every pixel across the second x is black.
    int Inked = 0;
    for (LONG X = From; X < To; ++X)
      Inked += S.at(X, Row) == Black;
    EXPECT_EQ(Inked == To - From, C.Underlined) << Inked;
  }
}

} // namespace
