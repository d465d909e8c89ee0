// Icons and cursors: made from PNG data, drawn with their alpha, the
// system's own, the display count and how windows choose the cursor.
#include "support/fixture.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include "platform/gdi/gdi.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;

// A PNG of Width x Height from straight (not premultiplied) ARGB pixels.
std::vector<BYTE> makePng(int Width, int Height, const std::vector<uint32_t> &Argb) {
  // Cairo's ARGB32 surface holds premultiplied colour in native-endian 32-bit words, so the
  // straight input has to be converted before it is stored. Rows are addressed through the stride
  // because cairo may pad them.
  cairo_surface_t *S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  auto *Rows = cairo_image_surface_get_data(S);
  const int Stride = cairo_image_surface_get_stride(S);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const uint32_t P = Argb[static_cast<size_t>(Y) * Width + X];
      const uint32_t A = P >> 24;
      // Scales one channel by alpha, with 127 added so the division rounds to nearest. For
      // 0x800000FF the blue becomes (255 * 128 + 127) / 255 = 128, while red and green stay 0.
      auto pre = [&](int Shift) { return (((P >> Shift) & 0xFF) * A + 127) / 255; };
      reinterpret_cast<uint32_t *>(Rows + Y * Stride)[X] =
          (A << 24) | (pre(16) << 16) | (pre(8) << 8) | pre(0);
    }
  // The pixels were written behind cairo's back, so it must be told before it reads the surface
  // again.
  cairo_surface_mark_dirty(S);
  std::vector<BYTE> Out;
  // Cairo hands over the encoded file in pieces, and the callback appends them in order to the
  // vector passed as the closure.
  cairo_surface_write_to_png_stream(
      S,
      [](void *Closure, const unsigned char *Data, unsigned int Length) {
        auto *V = static_cast<std::vector<BYTE> *>(Closure);
        V->insert(V->end(), Data, Data + Length);
        return CAIRO_STATUS_SUCCESS;
      },
      &Out);
  cairo_surface_destroy(S);
  return Out;
}

// 4 x 2: opaque red, transparent, half-transparent blue, opaque white;
// then opaque black, transparent, transparent, opaque red.
const std::vector<uint32_t> Sample = {0xFFFF0000, 0x00000000, 0x800000FF, 0xFFFFFFFF,
                                      0xFF000000, 0x00000000, 0x00000000, 0xFFFF0000};

// A memory DC with its own 32-bit bitmap, filled with one paper colour, so that a test can draw on
// it and read pixels back. It owns both the DC and the bitmap.
class Canvas {
public:
  Canvas(int W, int H, COLORREF Paper) : W(W), H(H) {
    Dc = CreateCompatibleDC(nullptr);
    Bitmap = CreateBitmap(W, H, 1, 32, nullptr);
    Old = SelectObject(Dc, Bitmap);
    // A bitmap created without initial bits has undefined contents, so the whole area is painted
    // before anything is compared with it.
    HBRUSH B = CreateSolidBrush(Paper);
    RECT All{0, 0, W, H};
    FillRect(Dc, &All, B);
    DeleteObject(B);
  }
  ~Canvas() {
    // The order matters: a bitmap can't be deleted while it is selected into a DC, so the old one
    // goes back first.
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bitmap);
  }
  // A copy would release the same DC and bitmap a second time.
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;
  COLORREF at(int X, int Y) const { return GetPixel(Dc, X, Y); }
  HDC Dc;
  int W, H;

private:
  HBITMAP Bitmap;
  HGDIOBJ Old;
};

const COLORREF Green = RGB(0, 128, 0);

TEST(IconTest, PngDataMakesIconsAndCursorsWithTheirHotSpot) {
  const std::vector<BYTE> Png = makePng(4, 2, Sample);
  // The same data and hot spot (3, 1) are used twice. The cursor (FALSE) must keep the hot spot,
  // while the icon (TRUE) ignores it and reports the centre, 4 / 2 = 2 and 2 / 2 = 1.
  HCURSOR Cursor = CreateIconFromPng(Png.data(), static_cast<DWORD>(Png.size()), FALSE, 3, 1);
  HICON Icon = CreateIconFromPng(Png.data(), static_cast<DWORD>(Png.size()), TRUE, 3, 1);
  ASSERT_TRUE(Cursor && Icon);
  SIZE Size{};
  POINT Hot{};
  ASSERT_TRUE(GetIconGeometry(Cursor, &Size, &Hot));
  EXPECT_EQ(Size.cx, 4);
  EXPECT_EQ(Size.cy, 2);
  EXPECT_EQ(Hot.x, 3);
  EXPECT_EQ(Hot.y, 1);
  ASSERT_TRUE(GetIconGeometry(Icon, nullptr, &Hot));
  EXPECT_EQ(Hot.x, 2) << "an icon's hot spot is its centre";
  EXPECT_EQ(Hot.y, 1);
  EXPECT_TRUE(DestroyIcon(Icon));
  // A destroyed handle must be recognised as stale, both here and by GetIconGeometry below.
  EXPECT_FALSE(DestroyIcon(Icon)) << "destroyed twice";
  EXPECT_FALSE(GetIconGeometry(Icon, &Size, &Hot));
  EXPECT_TRUE(DestroyCursor(Cursor));

  // Bad data is refused, never read past.
  std::vector<BYTE> Truncated(Png.begin(), Png.begin() + static_cast<long>(Png.size() / 2));
  std::vector<BYTE> Garbage(64, 0x5A);
  // A well-formed PNG that fails on its width alone, 300 against the limit of 256.
  const std::vector<BYTE> Huge = makePng(300, 2, std::vector<uint32_t>(600, 0xFF000000));
  struct Case {
    const char *What;
    const std::vector<BYTE> *Data;
    int HotX, HotY;
    DWORD Error;
  };
  // Hot spots are valid from 0 up to the size minus one, so x = 4 is the first column outside the
  // 4-pixel image and y = -1 the first row above it.
  const Case Cases[] = {
      {"truncated", &Truncated, 0, 0, ERROR_INVALID_DATA},
      {"not a PNG", &Garbage, 0, 0, ERROR_INVALID_DATA},
      {"over 256 pixels a side", &Huge, 0, 0, ERROR_INVALID_DATA},
      {"hot spot to the right", &Png, 4, 0, ERROR_INVALID_PARAMETER},
      {"hot spot above", &Png, 0, -1, ERROR_INVALID_PARAMETER},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // Clears the error left by the previous case, which could otherwise satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(CreateIconFromPng(C.Data->data(), static_cast<DWORD>(C.Data->size()), FALSE,
                                C.HotX, C.HotY),
              nullptr);
    EXPECT_EQ(GetLastError(), C.Error);
  }
  EXPECT_EQ(CreateIconFromPng(nullptr, 10, TRUE, 0, 0), nullptr);
}

TEST(IconTest, DrawIconExBlendsScalesAndDrawsMaskOrImageAlone) {
  const std::vector<BYTE> Png = makePng(4, 2, Sample);
  HICON Icon = CreateIconFromPng(Png.data(), static_cast<DWORD>(Png.size()), TRUE, 0, 0);
  ASSERT_NE(Icon, nullptr);
  const COLORREF Red = RGB(255, 0, 0), White = RGB(255, 255, 255), Black = RGB(0, 0, 0);
  const COLORREF HalfBlue = RGB(0, 64, 128); // 50% blue over Green
  struct Case {
    const char *What;
    UINT Flags;
    int Scale;
    COLORREF Expected[8]; // the 4 x 2 source pixels, in order
  };
  // The mask is white where alpha is 0 and black elsewhere, so the half-transparent pixel counts
  // as covered. The image alone is the premultiplied colour copied without blending: transparent
  // pixels come out black and the half blue has 255 * 128 / 255 = 128.
  const Case Cases[] = {
      {"normal", DI_NORMAL, 1, {Red, Green, HalfBlue, White, Black, Green, Green, Red}},
      {"twice the size", DI_NORMAL, 2, {Red, Green, HalfBlue, White, Black, Green, Green, Red}},
      {"the mask alone", DI_MASK, 1, {Black, White, Black, Black, Black, White, White, Black}},
      {"the image alone", DI_IMAGE, 1,
       {Red, Black, RGB(0, 0, 128), White, Black, Black, Black, Red}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // A fresh green canvas for each case, so that no earlier drawing shows through the transparent
    // pixels. The icon goes to (5, 3) to leave paper around it for the checks outside.
    Canvas Out(20, 10, Green);
    ASSERT_TRUE(DrawIconEx(Out.Dc, 5, 3, Icon, 4 * C.Scale, 2 * C.Scale, 0, nullptr, C.Flags));
    for (int I = 0; I < 8; ++I)
      for (int Dy = 0; Dy < C.Scale; ++Dy)
        for (int Dx = 0; Dx < C.Scale; ++Dx) {
          const COLORREF Got = Out.at(5 + (I % 4) * C.Scale + Dx, 3 + (I / 4) * C.Scale + Dy);
          const COLORREF Want = C.Expected[I];
          // One step of tolerance per channel allows for rounding in the premultiplying and the
          // blending.
          EXPECT_NEAR(GetRValue(Got), GetRValue(Want), 1) << I;
          EXPECT_NEAR(GetGValue(Got), GetGValue(Want), 1) << I;
          EXPECT_NEAR(GetBValue(Got), GetBValue(Want), 1) << I;
        }
    EXPECT_EQ(Out.at(4, 3), Green) << "nothing drawn outside";
    // The first column to the right of the icon, x = 9 at scale 1 and 13 at scale 2; the next line
    // checks the first row below it.
    EXPECT_EQ(Out.at(5 + 4 * C.Scale, 3), Green);
    EXPECT_EQ(Out.at(5, 3 + 2 * C.Scale), Green);
  }
  // Over a background brush, not over what the DC holds.
  Canvas Out(20, 10, Green);
  HBRUSH Yellow = CreateSolidBrush(RGB(255, 255, 0));
  // Zero width and height without DI_DEFAULTSIZE mean the icon's own size, 4 x 2. Pixel (1, 0) is
  // therefore the transparent one, where the brush must show instead of the green paper.
  ASSERT_TRUE(DrawIconEx(Out.Dc, 0, 0, Icon, 0, 0, 0, Yellow, DI_NORMAL));
  EXPECT_EQ(Out.at(1, 0), RGB(255, 255, 0));
  DeleteObject(Yellow);
  // DrawIcon: the system icon size.
  ASSERT_TRUE(DrawIcon(Out.Dc, 0, 0, Icon));
  // At 32 x 32 each source pixel covers 8 x 16: (0, 9) shows the red one.
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(Out.at(0, 9), Red);
  EXPECT_EQ(Out.at(9, 9), Green) << "the transparent pixel beside it";

  // A handle that is no icon draws nothing.
  Canvas Clean(8, 8, Green);
  // A live GDI handle of another kind, to prove that the handle's type is checked and not merely
  // its existence.
  HBRUSH Brush = CreateSolidBrush(RGB(1, 2, 3));
  for (HICON Bad : {static_cast<HICON>(nullptr), reinterpret_cast<HICON>(Brush),
                    reinterpret_cast<HICON>(0x1C0FFFFF)}) {
    SetLastError(0);
    EXPECT_FALSE(DrawIconEx(Clean.Dc, 0, 0, Bad, 4, 4, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_EQ(Clean.at(0, 0), Green);
  DeleteObject(Brush);
  DestroyIcon(Icon);
  EXPECT_FALSE(DrawIcon(Clean.Dc, 0, 0, Icon)) << "a destroyed icon";
}

TEST(IconTest, SystemIconsAndCursorsAreSharedAndDrawn) {
  struct Case {
    LPCSTR Id;
    bool Icon;
    POINT Hot;
  };
  // Hot spots at (16, 16) are the centre of a 32 x 32 picture. The order of the entries sets their
  // places on the sheet, so a changed order no longer fits the golden image.
  const Case Cases[] = {
      {IDI_APPLICATION, true, {16, 16}}, {IDI_ERROR, true, {16, 16}},
      {IDI_QUESTION, true, {16, 16}},    {IDI_WARNING, true, {16, 16}},
      {IDI_INFORMATION, true, {16, 16}}, {IDI_WINLOGO, true, {16, 16}},
      {IDC_ARROW, false, {0, 0}},        {IDC_IBEAM, false, {16, 16}},
      {IDC_WAIT, false, {16, 16}},       {IDC_CROSS, false, {16, 16}},
      {IDC_UPARROW, false, {16, 2}},     {IDC_SIZENWSE, false, {16, 16}},
      {IDC_SIZENESW, false, {16, 16}},   {IDC_SIZEWE, false, {16, 16}},
      {IDC_SIZENS, false, {16, 16}},     {IDC_SIZEALL, false, {16, 16}},
      {IDC_NO, false, {16, 16}},         {IDC_HAND, false, {11, 1}},
      {IDC_APPSTARTING, false, {0, 0}},
  };
  // Every one on a sheet, 8 to a row, for the golden image.
  Canvas Sheet(8 * 36, 3 * 36, RGB(0, 128, 128));
  int Index = 0;
  for (const Case &C : Cases) {
    // The ids are small integers packed into pointers, not strings, so they are traced as numbers;
    // printing them as text would read from a bad address.
    SCOPED_TRACE(reinterpret_cast<ULONG_PTR>(C.Id));
    HICON H = C.Icon ? LoadIcon(nullptr, C.Id) : LoadCursor(nullptr, C.Id);
    ASSERT_NE(H, nullptr);
    EXPECT_EQ(H, C.Icon ? LoadIcon(nullptr, C.Id) : LoadCursor(nullptr, C.Id)) << "shared";
    // Destroying a shared system handle reports success but must leave it usable, as the geometry
    // check that follows proves.
    EXPECT_TRUE(C.Icon ? DestroyIcon(H) : DestroyCursor(H));
    SIZE Size{};
    POINT Hot{};
    ASSERT_TRUE(GetIconGeometry(H, &Size, &Hot)) << "destroying a system one does nothing";
    EXPECT_EQ(Size.cx, 32);
    EXPECT_EQ(Size.cy, 32);
    EXPECT_EQ(Hot.x, C.Hot.x);
    EXPECT_EQ(Hot.y, C.Hot.y);
    // Entry 18, for example, lands in column 2 of row 2, with its top-left corner at (74, 74).
    ASSERT_TRUE(DrawIconEx(Sheet.Dc, 2 + (Index % 8) * 36, 2 + (Index / 8) * 36, H, 0, 0, 0,
                           nullptr, DI_NORMAL));
    ++Index;
  }
  // Both ids have the same numeric value, so this shows that icons and cursors are looked up
  // separately.
  EXPECT_NE(LoadIcon(nullptr, IDI_APPLICATION), LoadCursor(nullptr, IDC_ARROW));
  // The arrow's tip is its hot spot, and it is drawn there.
  EXPECT_NE(Sheet.at(2 + 6 * 36 + 1, 2 + 0 * 36 + 0 + 36 * 0 + 3), RGB(0, 128, 128));

  // Tries numeric ids, a module handle that isn't null and a string name; each must give null.
  for (HICON H : {LoadCursor(nullptr, MAKEINTRESOURCE(32000)),
                  LoadIcon(nullptr, MAKEINTRESOURCE(32650)),
                  LoadIcon(reinterpret_cast<HINSTANCE>(0x1000), MAKEINTRESOURCE(128)),
                  LoadCursor(nullptr, "arrow")}) {
    EXPECT_EQ(H, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  }

  tavisk::ui::Image Picture;
  Picture.Width = Sheet.W;
  Picture.Height = Sheet.H;
  for (int Y = 0; Y < Sheet.H; ++Y)
    for (int X = 0; X < Sheet.W; ++X) {
      const COLORREF P = Sheet.at(X, Y);
      // COLORREF keeps red in the low byte, while the picture wants ARGB, so the channels are
      // reordered and alpha is set to opaque. The sheet's RGB(0, 128, 128) becomes 0xFF008080.
      Picture.Pixels.push_back(0xFF000000u | (GetRValue(P) << 16) | (GetGValue(P) << 8) |
                               GetBValue(P));
    }
  EXPECT_TRUE(ui::matchesGolden(Picture, USER_GOLDEN_DIR "/system_icons.png", {2, 8}));
}

TEST(CursorTest, ShowCursorCountsAndSetCursorSwaps) {
  // ShowCursor returns the new count, so one less is the count before the test. From a start of 0
  // the steps below give 0, -1, 0 and 1.
  const int Start = ShowCursor(TRUE) - 1;
  const int Steps[] = {FALSE, FALSE, TRUE, TRUE};
  const int Expected[] = {Start, Start - 1, Start, Start + 1};
  for (size_t I = 0; I < 4; ++I)
    EXPECT_EQ(ShowCursor(Steps[I]), Expected[I]) << I;
  // The steps left the count one above the start. Two hides take it one below, and the last show
  // restores it, so other tests find it unchanged.
  ShowCursor(FALSE);
  ShowCursor(FALSE);
  EXPECT_EQ(ShowCursor(TRUE), Start) << "back to the start";

  HCURSOR Arrow = LoadCursor(nullptr, IDC_ARROW), Wait = LoadCursor(nullptr, IDC_WAIT);
  SetCursor(Arrow);
  EXPECT_EQ(SetCursor(Wait), Arrow);
  EXPECT_EQ(GetCursor(), Wait);
  // An invalid handle is refused and the current cursor stays, unlike a null handle, which removes
  // the cursor and returns the previous one.
  EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(0x1234)), nullptr) << "no cursor";
  EXPECT_EQ(GetCursor(), Wait);
  EXPECT_EQ(SetCursor(nullptr), Wait);
  EXPECT_EQ(GetCursor(), nullptr);
}

// A window with a size grip in the bottom-right corner of its client area.
LRESULT CALLBACK gripProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_NCHITTEST) {
    // The message carries signed screen coordinates, which can be negative, and they must be made
    // relative to the client area before comparing.
    POINT P{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
    ScreenToClient(W, &P);
    RECT Client;
    GetClientRect(W, &Client);
    // The upper bounds keep points on the frame outside the client area from being taken for the
    // grip. In a 50 x 50 child the grip begins at (34, 34).
    if (P.x >= Client.right - 16 && P.y >= Client.bottom - 16 && P.x < Client.right &&
        P.y < Client.bottom)
      return HTBOTTOMRIGHT;
  }
  return DefWindowProc(W, Message, Wp, Lp);
}

// Counts how often choosingParentProc chose for a child. The test resets it before each move.
int ParentChoices = 0;
LRESULT CALLBACK choosingParentProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  // A child's DefWindowProc offers WM_SETCURSOR to its parent first, with the window under the
  // mouse in wParam. Returning TRUE ends the handling, so the child's class cursor isn't set. With
  // the mouse over this window itself, the default handling applies.
  if (Message == WM_SETCURSOR && Wp != reinterpret_cast<WPARAM>(W)) {
    ++ParentChoices;
    SetCursor(LoadCursor(nullptr, IDC_NO));
    return TRUE; // the parent chose for its child
  }
  return DefWindowProc(W, Message, Wp, Lp);
}

TEST(CursorTest, WindowsUnderTheMouseChooseTheCursor) {
  WNDCLASS Class{};
  Class.lpfnWndProc = gripProc;
  Class.hCursor = LoadCursor(nullptr, IDC_CROSS);
  Class.lpszClassName = "CrossCursorWindow";
  ASSERT_NE(RegisterClass(&Class), 0);
  // The structure is reused, so this class keeps gripProc and differs only in having no cursor;
  // ChoosingParent below has none either.
  Class.hCursor = nullptr;
  Class.lpszClassName = "NoCursorWindow";
  ASSERT_NE(RegisterClass(&Class), 0);
  Class.lpfnWndProc = choosingParentProc;
  Class.lpszClassName = "ChoosingParent";
  ASSERT_NE(RegisterClass(&Class), 0);

  HWND Framed = CreateWindow("CrossCursorWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                             300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND Bare = CreateWindow("NoCursorWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, Framed,
                           nullptr, nullptr, nullptr);
  HWND Chooser = CreateWindow("ChoosingParent", "", WS_CHILD | WS_VISIBLE, 100, 0, 100, 100,
                              Framed, nullptr, nullptr, nullptr);
  // Its class cursor is the cross, so seeing IDC_NO over it proves that the parent's choice came
  // first. Chooser starts at x = 100, so (110, 10) in Framed is (10, 10) here.
  HWND Chosen = CreateWindow("CrossCursorWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50,
                             Chooser, nullptr, nullptr, nullptr);
  ASSERT_TRUE(Framed && Bare && Chooser && Chosen);
  // A caption without a thick frame gives borders that can't be used for sizing. It is placed
  // clear of Framed, which ends at (400, 300).
  HWND FixedFrame = CreateWindow("CrossCursorWindow", "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 500,
                                 400, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(FixedFrame);
  RECT Window, Fixed;
  GetWindowRect(Framed, &Window);
  GetWindowRect(FixedFrame, &Fixed);
  // The screen position of Framed's client origin. Subtracting it turns window edges into client
  // coordinates, which are negative on the left and top frame.
  POINT Origin{0, 0};
  ClientToScreen(Framed, &Origin);
  RECT Inside;
  GetClientRect(Framed, &Inside);
  const HCURSOR Start = LoadCursor(nullptr, IDC_APPSTARTING);
  struct Case {
    const char *What;
    POINT Client; // in Framed's client area
    LPCSTR Expected;
  };
  // Corners reach some way along the edges, so a point 10 pixels from the right end of the top
  // edge still gets the diagonal cursor. The final case must stay away from the chooser, because
  // ParentChoices is checked after the loop.
  const Case Cases[] = {
      {"the class cursor", {250, 100}, IDC_CROSS},
      {"a class with none shows its parent's", {10, 10}, IDC_CROSS},
      {"a parent chooses for its child", {110, 10}, IDC_NO},
      {"the thick frame's left edge", {Window.left + 1 - Origin.x, 100}, IDC_SIZEWE},
      {"its bottom edge", {100, Window.bottom - 2 - Origin.y}, IDC_SIZENS},
      {"its top-left corner", {Window.left - Origin.x, Window.top - Origin.y}, IDC_SIZENWSE},
      {"the top edge near the right corner", {Window.right - 10 - Origin.x, Window.top - Origin.y},
       IDC_SIZENESW},
      {"the left edge near the bottom corner", {Window.left - Origin.x, Window.bottom - 15 - Origin.y},
       IDC_SIZENESW},
      {"a fixed frame's border", {Fixed.left - Origin.x, Fixed.top + 60 - Origin.y}, IDC_ARROW},
      {"a size grip", {Inside.right - 2, Inside.bottom - 2}, IDC_SIZENWSE},
      {"the caption", {100, -5}, IDC_ARROW},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // Start is not among the expected cursors, so a move that sets nothing can't pass.
    SetCursor(Start);
    ParentChoices = 0;
    ASSERT_TRUE(ui::moveTo(Framed, C.Client));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, C.Expected));
  }
  EXPECT_EQ(ParentChoices, 0) << "the last cases were not under the chooser";
  // Under a capture the cursor is the capturing window's to set.
  SetCapture(Bare);
  // Over this spot the class cursor would normally appear, so finding Start unchanged shows that
  // no window was asked to choose.
  SetCursor(Start);
  ui::moveTo(Framed, {250, 150});
  EXPECT_EQ(GetCursor(), Start);
  ReleaseCapture();
  DestroyWindow(FixedFrame);
  // Destroying Framed also destroys its children Bare, Chooser and Chosen; FixedFrame has no owner
  // and needed its own call.
  DestroyWindow(Framed);
}

} // namespace
