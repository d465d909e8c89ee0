/*
 * Draws text on small canvases and checks it by its pixels, since glyph shapes depend on the fonts
 * at hand. The helpers make a font, find the box of inked pixels or return a whole image as a
 * vector, so that two renderings can be compared with one equality. Expected values mostly come
 * from a second drawing or from the measuring calls, not from fixed coordinates. The later tests
 * compare a line drawn whole with the same line moved, cut off, coloured or made very long, which
 * must not change the pixels that show.
 */
#include "canvas.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

// The sign of height chooses what it measures: negative for the character height, positive for the
// whole cell. The zeroed struct and the limit of LF_FACESIZE - 1 keep the face name terminated
// when it is cut.
HFONT font(int height, const char *face, int weight = FW_NORMAL) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// The box of pixels that differ from white, or an empty box.
RECT inked(const Canvas &c, int w, int h) {
  // Starts inside out, so a canvas without ink returns right less than left; otherwise right and
  // bottom lie one past the last inked pixel.
  RECT r{w, h, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (c.at(x, y) != kWhite) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r;
}

std::vector<COLORREF> pixels(const Canvas &c, int w, int h) {
  std::vector<COLORREF> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out.push_back(c.at(x, y));
  return out;
}

// Each call draws on a canvas of its own with the same font size and position, so two results
// differ only through the text or the face.
std::vector<COLORREF> render(const char *text, const char *face = "Arial", int w = 80, int h = 30) {
  Canvas c(w, h);
  Selected f(c.dc, font(-16, face));
  SetBkMode(c.dc, TRANSPARENT);
  TextOut(c.dc, 2, 2, text, int(std::strlen(text)));
  return pixels(c, w, h);
}

TEST(GdiText, HeightsFollowTheLogFontSign) {
  Canvas c(4, 4);
  TEXTMETRIC tm{};
  {
    Selected f(c.dc, font(-12, "Arial"));
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    // A height of -12 fixes the cell without its internal leading, so the full tmHeight may be
    // larger.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 3);
  }
  {
    Selected f(c.dc, font(20, "Arial"));
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    // A positive height asks for the cell itself; scaling a font to whole pixels may miss it by
    // one.
    EXPECT_NEAR(tm.tmHeight, 20, 1);
  }
}

TEST(GdiText, FacesResolveToTheirStandIns) {
  struct Case {
    const char *face;
    const char *family;
  } cases[] = {
      {"Arial", "DejaVu Sans"},
      {"MS Shell Dlg", "DejaVu Sans Condensed"},
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "VL PGothic"},  // MS Gothic in Japanese
      {"Courier New", "DejaVu Sans Mono"},
  };
  Canvas c(4, 4);
  for (const Case &k : cases) {
    Selected f(c.dc, font(-12, k.face));
    char face[64] = {};
    // Returns the family the request resolved to, not the name put in the LOGFONT.
    GetTextFace(c.dc, sizeof face, face);
    EXPECT_STREQ(face, k.family) << k.face;
  }
}

TEST(GdiText, ExtentIsTheSumOfTheCharactersAndBoundsTheInk) {
  Canvas c(120, 40);
  Selected f(c.dc, font(-16, "Arial"));
  SIZE ab{}, a{}, b{}, none{};
  GetTextExtentPoint32(c.dc, "Wo", 2, &ab);
  GetTextExtentPoint32(c.dc, "W", 1, &a);
  GetTextExtentPoint32(c.dc, "o", 1, &b);
  GetTextExtentPoint32(c.dc, "", 0, &none);
  // The width is a plain sum of advances, without kerning between the two letters.
  EXPECT_EQ(ab.cx, a.cx + b.cx);
  EXPECT_EQ(none.cx, 0);
  TEXTMETRIC tm{};
  GetTextMetrics(c.dc, &tm);
  EXPECT_EQ(ab.cy, tm.tmHeight);

  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(0, 0, 0));
  TextOut(c.dc, 10, 5, "Wo", 2);
  RECT ink = inked(c, 120, 40);
  EXPECT_GE(ink.left, 10);
  // Ink may pass the last advance by one pixel, which leaves room for an overhanging or softened
  // edge.
  EXPECT_LE(ink.right, 10 + ab.cx + 1);
  EXPECT_GE(ink.top, 5);
  EXPECT_LE(ink.bottom, 5 + ab.cy);
  // Grey anti-aliasing: fully inked pixels and partly inked ones.
  bool solid = false, grey = false;
  for (COLORREF p : pixels(c, 120, 40)) {
    solid |= p == RGB(0, 0, 0);
    grey |= p != RGB(0, 0, 0) && p != kWhite;
  }
  EXPECT_TRUE(solid);
  EXPECT_TRUE(grey);
}

TEST(GdiText, AlignmentMovesTheTextAroundTheReferencePoint) {
  SIZE size{};
  TEXTMETRIC tm{};
  // The boxes are compared with each other and not with the point (100, 30). The blank space at
  // the side of the glyphs is the same in each drawing, so it cancels out and only the alignment
  // shift remains.
  RECT boxes[3];
  UINT aligns[3] = {TA_LEFT | TA_TOP, TA_RIGHT | TA_TOP, TA_CENTER | TA_BASELINE};
  for (int i = 0; i < 3; ++i) {
    Canvas c(200, 60);
    Selected f(c.dc, font(-16, "Arial"));
    SetTextAlign(c.dc, aligns[i]);
    GetTextExtentPoint32(c.dc, "Hill", 4, &size);
    GetTextMetrics(c.dc, &tm);
    TextOut(c.dc, 100, 30, "Hill", 4);
    boxes[i] = inked(c, 200, 60);
  }
  EXPECT_EQ(boxes[1].left, boxes[0].left - size.cx);
  // The halving is an integer division, as in ExtTextOut: a width of 31 moves the text by 15.
  EXPECT_EQ(boxes[2].left, boxes[0].left - size.cx / 2);
  EXPECT_EQ(boxes[2].top, boxes[0].top - tm.tmAscent);
}

TEST(GdiText, InvalidUtf8DrawsTheReplacementCharacter) {
  // The literal is split because a hex escape takes in as many hex digits as follow, and b is one.
  EXPECT_EQ(render("a\xFF" "b"), render("a\xEF\xBF\xBD" "b"));
  // The first two bytes of a three-byte sequence count as one error, and the b after them must
  // still be read as itself.
  EXPECT_EQ(render("a\xE6\x96" "b"), render("a\xEF\xBF\xBD" "b")) << "a cut-off sequence";
  EXPECT_EQ(render("\xC0\xAF"), render("\xEF\xBF\xBD")) << "an overlong form";
  // Shows that the bad byte is not simply dropped, which the comparisons above would not tell
  // apart if the replacement drew nothing.
  EXPECT_NE(render("a\xFF" "b"), render("ab"));
}

TEST(GdiText, JapaneseTextFindsAJapaneseFaceAndRendersTheSameEachTime) {
  const char *shinki = "\xE6\x96\xB0\xE8\xA6\x8F";          // two kanji
  const char *unassigned = "\xEE\x80\x80\xEE\x80\x81";      // private-use: boxes
  auto first = render(shinki);
  // Without a face that has the kanji, both strings would come out as the same boxes.
  EXPECT_NE(first, render(unassigned)) << "kanji drawn as missing-glyph boxes";
  EXPECT_EQ(first, render(shinki));
  EXPECT_NE(first, render(""));
}

TEST(GdiText, OpaqueBackgroundAndClippingRectangle) {
  Canvas c(100, 30);
  Selected f(c.dc, font(-16, "Arial"));
  SetBkColor(c.dc, RGB(0, 0, 255));
  SIZE size{};
  GetTextExtentPoint32(c.dc, "ab", 2, &size);
  TextOut(c.dc, 0, 0, "ab", 2);
  // The lowest row of the cell at its left edge is background, while column size.cx is the first
  // one past the cell and stays white.
  EXPECT_EQ(c.at(0, size.cy - 1), RGB(0, 0, 255));
  EXPECT_EQ(c.at(size.cx, 0), kWhite);
  Canvas d(100, 30);
  Selected g(d.dc, font(-16, "Arial"));
  RECT clip{0, 0, 5, 30};
  SetBkColor(d.dc, RGB(0, 0, 255));
  // The opaque flag fills the whole clip rectangle with blue, so the inked box must end exactly at
  // its edges although the four letters are far wider.
  ExtTextOut(d.dc, 0, 0, ETO_CLIPPED | ETO_OPAQUE, &clip, "MMMM", 4, nullptr);
  RECT ink = inked(d, 100, 30);
  EXPECT_EQ(ink.left, 0);
  EXPECT_EQ(ink.right, 5);
}

// One font object draws a line many times: wherever it lands, however much
// of it is cut off, and in whichever colour, the pixels that show are those
// of the same line drawn whole.
TEST(GdiText, ALineDrawsTheSamePixelsHoweverMuchOfItShows) {
  const char *text = "Ch 12 21:40";
  const int n = int(std::strlen(text)), w = 120, h = 24;
  HFONT f = font(-13, "Tahoma");
  // Every drawing uses the same font object, so what the font keeps from one line is used again
  // for the next. The region and the font are taken out afterwards, which the final DeleteObject
  // needs.
  auto draw = [&](Canvas &c, int x, int y, COLORREF colour, const RECT *clip, HRGN region) {
    HGDIOBJ old = SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, colour);
    SelectClipRgn(c.dc, region);
    ExtTextOut(c.dc, x, y, clip ? ETO_CLIPPED : 0, clip, text, UINT(n), nullptr);
    SelectClipRgn(c.dc, nullptr);
    SelectObject(c.dc, old);
  };
  Canvas whole(w, h);
  draw(whole, 10, 4, RGB(0, 0, 0), nullptr, nullptr);
  RECT ink = inked(whole, w, h);
  // If nothing had been drawn, the cases below would compare blank with blank and pass.
  ASSERT_LT(ink.left, ink.right);
  LONG mid = (ink.left + ink.right) / 2;

  // A pixel of the whole line moved by (dx, dy), or white where it was cut.
  auto expected = [&](int x, int y, int dx, int dy, const RECT &shown, COLORREF colour) {
    // Goes back from the moved pixel to its source: with dx 7, column 30 shows what column 23 of
    // the whole line does.
    int sx = x - dx, sy = y - dy;
    bool in = x >= shown.left && x < shown.right && y >= shown.top && y < shown.bottom;
    if (!in || sx < 0 || sy < 0 || sx >= w || sy >= h)
      return kWhite;
    COLORREF p = whole.at(sx, sy);
    if (colour == RGB(0, 0, 0) || p == kWhite)
      return p;
    // Coverage from the black line's grey, applied to the other colour.
    unsigned a = 255 - GetRValue(p);
    // Black on white leaves a grey of 255 - a, so the coverage is recovered exactly. This must
    // round as blendMask does: with a at 100, a zero channel over white gives (255 * 155 + 127) /
    // 255 = 155.
    auto mix = [a](unsigned c) { return (255 * (255 - a) + c * a + 127) / 255; };
    return RGB(mix(GetRValue(colour)), mix(GetGValue(colour)), mix(GetBValue(colour)));
  };
  struct Case {
    const char *name;
    int dx, dy;
    COLORREF colour;
    RECT clip;   // ETO_CLIPPED rectangle when not empty
    RECT region; // clip region when not empty
  };
  const RECT none{0, 0, 0, 0};
  // The edge cases are placed by the middle of the ink: a shift of -mid puts it on column 0, and w
  // - mid - 10 puts it on column 110, so part of the line falls outside either way.
  const Case cases[] = {
      {"again", 0, 0, RGB(0, 0, 0), none, none},
      {"moved", 7, 3, RGB(0, 0, 0), none, none},
      {"cut by the left edge", -int(mid), 0, RGB(0, 0, 0), none, none},
      {"cut by the right edge", w - int(mid) - 10, 0, RGB(0, 0, 0), none, none},
      {"cut by the top edge", 0, -6, RGB(0, 0, 0), none, none},
      {"clipped by its rectangle", 0, 0, RGB(0, 0, 0), {ink.left + 3, 0, mid, h}, none},
      {"clipped by a region", 0, 0, RGB(0, 0, 0), none, {mid, 6, w, h}},
      {"in red", 0, 0, RGB(255, 0, 0), none, none},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(w, h);
    RECT shown{0, 0, w, h};
    RECT clip = k.clip;
    bool clipped = clip.right > clip.left;
    HRGN region = nullptr;
    if (k.region.right > k.region.left) {
      region = CreateRectRgn(k.region.left, k.region.top, k.region.right, k.region.bottom);
      shown = k.region;
    }
    // No case sets both a rectangle and a region, so the one given is the whole visible part and
    // nothing has to be intersected.
    if (clipped)
      shown = clip;
    draw(c, 10 + k.dx, 4 + k.dy, k.colour, clipped ? &clip : nullptr, region);
    if (region)
      DeleteObject(region);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(c.at(x, y), expected(x, y, k.dx, k.dy, shown, k.colour)) << x << "," << y;
  }
  DeleteObject(f);
}

// A line too long to keep is drawn only where it shows, and its start looks
// as a short line's does.
TEST(GdiText, AVeryLongLineStartsAsAShortOneDoes) {
  std::string shortLine = "Shelf ";
  std::string longLine;
  // Makes 2,400 characters, whose mask is too large to keep, while the short line's is small
  // enough: the two go through different branches of drawGlyphs.
  for (int i = 0; i < 400; ++i)
    longLine += shortLine;
  const int w = 200, h = 24;
  Canvas a(w, h), b(w, h);
  Selected fa(a.dc, font(-13, "Tahoma")), fb(b.dc, font(-13, "Tahoma"));
  SetBkMode(a.dc, TRANSPARENT);
  SetBkMode(b.dc, TRANSPARENT);
  TextOut(a.dc, 4, 4, shortLine.c_str(), int(shortLine.size()));
  TextOut(b.dc, 4, 4, longLine.c_str(), int(longLine.size()));
  SIZE size{};
  // Measured without the trailing space, so the comparison stops before the second word of the
  // long line begins.
  GetTextExtentPoint32(a.dc, "Shelf", 5, &size);
  ASSERT_GT(size.cx, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 4 + size.cx; ++x)
      ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
  // Makes sure that the long line really went on past the short one.
  EXPECT_NE(inked(b, w, h).right, inked(a, w, h).right);
}

}  // namespace
