// The viewer's geometry as tables: layouts of the desktops people have,
// overscan margins, clip sizes, 4:3 fits and the background colours.
#include "tvdeck/layout/screen_layout.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <ostream>

// Rectangles print as (left, top, right, bottom) in failure messages.
static bool operator==(const RECT &A, const RECT &B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}
// Stands in the global namespace like RECT, so that gtest's templates find it by
// argument-dependent lookup; without it a failure would print the rectangle's raw bytes.
static std::ostream &operator<<(std::ostream &Out, const RECT &R) {
  return Out << "(" << R.left << ", " << R.top << ", " << R.right << ", " << R.bottom << ")";
}

namespace tvdeck {
namespace {

// One desktop with its source format, followed by what is expected of it. The arrays are indexed
// by layout number, and Uncovered is the value that Get returns.
struct LayoutRow {
  int Width, Height;
  DWORD InputFormat;
  int Kind;
  RECT Video[3], Frame[3];
  BOOL Uncovered[3];
};

// The rows take compute through each of its branches: both 4:3 fits, the stretch, the 16:9 fit,
// the zoom and the 1280 x 768 case. The numbers include the cut toward zero. For the third frame
// at 1024 x 768, U is 85.33 and the frame 1365.33 wide, so its left edge is -170.67, cut to -170,
// and its right edge 1195.33, cut to 1195.
TEST(ScreenLayout, DesktopsGiveTheirLayoutsAndKinds) {
  const LayoutRow Rows[] = {
      // 4:3 exactly: fitted by height, the frame the whole desktop.
      {1024, 768, 2, 0,
       {{-36, -27, 1061, 795}, {-36, -27, 1061, 795}, {-219, -164, 1243, 933}},
       {{0, 0, 1024, 768}, {0, 0, 1024, 768}, {-170, 0, 1195, 768}},
       {FALSE, FALSE, FALSE}},
      // 5:4: fitted by width, the frame a band across the middle.
      {1280, 1024, 2, 0,
       {{-45, -2, 1326, 1026}, {-45, -36, 1326, 1061}, {-335, -219, 1615, 1243}},
       {{0, 32, 1280, 992}, {0, 0, 1280, 1024}, {-270, 0, 1550, 1024}},
       {FALSE, FALSE, FALSE}},
      // 5:3: the one desktop whose third layout fits 4:3 by width.
      {1280, 768, 2, 1,
       {{91, -27, 1188, 795}, {-45, -27, 1326, 795}, {-45, -130, 1326, 898}},
       {{128, 0, 1152, 768}, {0, 0, 1280, 768}, {0, -96, 1280, 864}},
       {TRUE, FALSE, FALSE}},
      // Wider than 5:3: 16:9 fitted by height.
      {1366, 768, 2, 2,
       {{134, -27, 1231, 795}, {-48, -27, 1414, 795}, {-48, -164, 1414, 933}},
       {{171, 0, 1195, 768}, {0, 0, 1365, 768}, {0, 0, 1365, 768}},
       {TRUE, FALSE, FALSE}},
      // A 625-line source (36 / 34) on a 16:9 desktop.
      {1920, 1080, 0, 2,
       {{197, -31, 1721, 1112}, {-56, -31, 1976, 1112}, {-56, -222, 1976, 1302}},
       {{240, 0, 1680, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
       {TRUE, FALSE, FALSE}},
  };
  for (const LayoutRow &R : Rows) {
    // Names the desktop in each failure below, since the inner messages give only the layout
    // number.
    SCOPED_TRACE(testing::Message() << R.Width << " x " << R.Height << " format " << R.InputFormat);
    // The desktop starts at 0, 0, so its right and bottom edges equal its width and height.
    const CScreenLayout Layout(RECT{0, 0, R.Width, R.Height}, R.InputFormat);
    EXPECT_EQ(Layout.Kind(), R.Kind);
    for (int I = 0; I < 3; ++I) {
      RECT Video{}, Frame{};
      EXPECT_EQ(Layout.Get(I, &Video, &Frame), R.Uncovered[I]) << "layout " << I;
      EXPECT_EQ(Video, R.Video[I]) << "layout " << I;
      EXPECT_EQ(Frame, R.Frame[I]) << "layout " << I;
    }
  }
}

// On 1280 x 768 the three layouts have different video rectangles and only layout 0 leaves part of
// the desktop uncovered, so falling back to layout 1 or 2 would fail here. The numbers include -1
// and 3, the nearest ones outside the range.
TEST(ScreenLayout, ANumberOutsideTheLayoutsIsLayoutZero) {
  const CScreenLayout Layout(RECT{0, 0, 1280, 768}, 2);
  RECT Video0{}, Frame0{};
  const BOOL Uncovered0 = Layout.Get(0, &Video0, &Frame0);
  for (int Number : {5, -1, 3}) {
    RECT Video{}, Frame{};
    EXPECT_EQ(Layout.Get(Number, &Video, &Frame), Uncovered0) << Number;
    EXPECT_EQ(Video, Video0) << Number;
    EXPECT_EQ(Frame, Frame0) << Number;
  }
}

TEST(ScreenLayout, InputFormatsOf525Lines) {
  // Formats 0 to 7 include the neighbours of 1, 2 and 4, such as 3, which a test for a plain range
  // would wrongly accept.
  for (DWORD Format = 0; Format < 8; ++Format)
    EXPECT_EQ(is525LineFormat(Format), Format == 1 || Format == 2 || Format == 4) << Format;
  // The initialisers are the input format, the "NTSC UI" value and the clip macro block, in the
  // order of LayoutSettings. Either of the first two is enough for the 525-line interface.
  EXPECT_TRUE(isNtscUI({2, 0, 1}));
  EXPECT_FALSE(isNtscUI({0, 0, 1}));
  EXPECT_TRUE(isNtscUI({0, 1, 1})) << "the component's own word";
}

TEST(ScreenLayout, LargeScreensAndClipSizes) {
  struct Large {
    int Height;
    bool Current, Ntsc, Large;
  };
  // Each limit is tried at its own height and one line above, because a desktop exactly as high as
  // the limit does not count as large.
  for (const Large &R : {Large{600, false, false, false}, Large{601, false, false, true},
                         Large{701, true, true, false}, Large{702, true, true, true},
                         Large{768, true, false, false}, Large{769, true, false, true}})
    EXPECT_EQ(isLargeScreen(R.Height, R.Current, R.Ntsc), R.Large) << R.Height;

  struct Clip {
    bool Ntsc, Small;
    DWORD Block;
    int Width, Height;
  };
  // Block 1 gives 162 - 34 = 128 by 128 - 32 = 96; block 2 in the small layout gives 73 - 18 = 55
  // by 64 - 32 = 32. The last row shows that the 525-line interface gives 0 even with a clip macro
  // block set.
  for (const Clip &R : {Clip{false, false, 1, 128, 96}, Clip{false, true, 1, 64, 48}, Clip{false, false, 0, 162, 128},
                        Clip{false, true, 2, 55, 32}, Clip{true, false, 1, 0, 0}}) {
    EXPECT_EQ(clipWidth(R.Ntsc, R.Small, R.Block), R.Width) << R.Small << " " << R.Block;
    EXPECT_EQ(clipHeight(R.Ntsc, R.Small, R.Block), R.Height) << R.Small << " " << R.Block;
  }
}

TEST(ScreenLayout, OverscanMargins) {
  // The edges lie well away from 0, so that growing to the left and up still gives positive
  // numbers that are easy to compare: a left margin of 23 turns 100 into 77.
  const RECT Base{100, 100, 500, 400};
  struct Row {
    const char *Name;
    bool Half, Ntsc;
    int Region, ClipWidth, ClipHeight;
    RECT Grown;
  };
  // The 525-line rows pass 0 for both clip sizes, which that branch does not read; the 625-line
  // rows keep region 44, which matters only to the 525-line branch. In the small layout's row, 78
  // - 55 = 23 halves to 11 and 64 - 32 to 16, giving 89 and 84.
  const Row Rows[] = {
      {"525-line, region 44, half", true, true, 44, 0, 0, {93, 92, 507, 408}},
      {"525-line, region 81, half", true, true, 81, 0, 0, {77, 92, 507, 408}},
      {"525-line, region 1, full", false, true, 1, 0, 0, {70, 84, 514, 416}},
      {"525-line, region 44, full", false, true, 44, 0, 0, {86, 84, 514, 416}},
      {"625-line, default clip, half", true, false, 44, 64, 48, {93, 92, 507, 408}},
      {"625-line, default clip, full", false, false, 44, 128, 96, {86, 84, 514, 416}},
      // No clip macro block: the picture shrinks by 3 on each side.
      {"625-line, no clip, full", false, false, 44, 162, 128, {103, 100, 497, 400}},
      {"625-line, a small layout's odd difference", true, false, 44, 55, 32, {89, 84, 511, 416}},
      // -7 / 2 and -1 / 2 halve toward zero: -3 and 0.
      {"625-line, odd negative differences", false, false, 44, 163, 129, {103, 100, 497, 400}},
  };
  for (const Row &R : Rows)
    EXPECT_EQ(overscanRect(Base, R.Half, R.Ntsc, R.Region, R.ClipWidth, R.ClipHeight), R.Grown) << R.Name;
}

TEST(ScreenLayout, FourByThreeFits) {
  struct Row {
    RECT In, Out;
  };
  for (const Row &R : {Row{{0, 0, 640, 480}, {0, 0, 640, 480}}, Row{{0, 0, 640, 500}, {0, 10, 640, 490}},
                       Row{{0, 0, 700, 480}, {30, 0, 670, 480}}, Row{{0, 0, 641, 480}, {0, 0, 640, 480}},
                       Row{{0, 0, 101, 100}, {0, 12, 101, 87}}, Row{{0, 0, 0, 0}, {0, 0, 0, 0}},
                       Row{{0, 0, 0, 10}, {0, 5, 0, 5}}})
    EXPECT_EQ(fit4x3Rect(R.In), R.Out) << R.In;
}

TEST(ScreenLayout, TheFourBackColours) {
  // 0x00BBGGRR: red 81, green 132, blue 35 for a mode without colour.
  const COLORREF Colours[] = {0x238451, 0xAA282B, 0x101010, 0x808080};
  // The array index is the mode. Modes 2 and 3 have both colour differences at the neutral 128, so
  // their terms vanish and red, green and blue all equal the luminance, 16 (0x10) and 128 (0x80).
  for (int Mode = 0; Mode < 4; ++Mode)
    EXPECT_EQ(backColor(Mode), Colours[Mode]) << Mode;
  EXPECT_EQ(backColor(7), Colours[0]) << "any other mode";
  EXPECT_EQ(filmrollExtra(true), 30);
  EXPECT_EQ(filmrollExtra(false), 0);
}

// The machine's values, and what a value missing or of the wrong type gives.
TEST(ScreenLayout, SettingsFromTheRegistry) {
  tavisk::kernel::test::TempRoot Root("tvdeck-layout");
  // Read before the keys below are created, so that every value falls back to its default.
  LayoutSettings Defaults = readLayoutSettings();
  EXPECT_EQ(Defaults.InputFormat, 2u);
  EXPECT_EQ(Defaults.NtscUI, 0u);
  EXPECT_EQ(Defaults.ClipMacroBlock, 1u);

  HKEY Capgraph = nullptr, Viewer = nullptr;
  // An assertion that ends the test, because the writes below need a valid key handle.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Capgraph, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\Vidmora Video Recorder", 0,
                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &Viewer, nullptr),
            ERROR_SUCCESS);
  // The values written, 0, 1 and 0, all differ from the defaults 2, 0 and 1, so a read that
  // ignored the registry would fail.
  const DWORD Zero = 0, One = 1;
  RegSetValueEx(Capgraph, "EncParaInputFormat", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Zero), sizeof Zero);
  RegSetValueEx(Capgraph, "NTSC UI", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&One), sizeof One);
  RegSetValueEx(Viewer, "Clip Macro Block", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Zero), sizeof Zero);
  LayoutSettings Read = readLayoutSettings();
  EXPECT_EQ(Read.InputFormat, 0u);
  EXPECT_EQ(Read.NtscUI, 1u);
  EXPECT_EQ(Read.ClipMacroBlock, 0u);

  // The text is two bytes long with its terminating zero. It replaces the number 0 written above,
  // so getting 2 proves that the default is back and not the earlier value.
  RegSetValueEx(Capgraph, "EncParaInputFormat", 0, REG_SZ, reinterpret_cast<const BYTE *>("0"), 2);
  // Wrong in both type and length; the read needs a REG_DWORD of four bytes.
  RegSetValueEx(Viewer, "Clip Macro Block", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&Zero), 2);
  Read = readLayoutSettings();
  EXPECT_EQ(Read.InputFormat, 2u) << "a text is no format";
  EXPECT_EQ(Read.ClipMacroBlock, 1u) << "two bytes are no number";
  RegCloseKey(Capgraph);
  RegCloseKey(Viewer);
}

} // namespace
} // namespace tvdeck
