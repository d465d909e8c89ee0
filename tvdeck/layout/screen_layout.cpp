/*
 * Works out where the video and its visible frame lie in three full-screen layouts, and the
 * margins, clip sizes and colours that go with them. A constructor runs compute once, which picks
 * a fit helper for each layout by the desktop's height-to-width ratio and stores the results; Get
 * only hands them out. The helpers calculate in doubles, enlarge the video by the overscan factor
 * but not the frame, and cut each edge to a whole pixel at the end.
 */
#include "tvdeck/layout/screen_layout.h"

#include "platform/kernel/kernel.h"

#include <optional>

namespace tvdeck {

namespace {

const char *const CapgraphKey = "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH";
const char *const ViewerKey = "Software\\Corvane Corporation\\Tavisk\\Vidmora Video Recorder";

std::optional<DWORD> machineDword(const char *Key, const char *Name) {
  HKEY Handle = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, Key, 0, KEY_READ, &Handle) != ERROR_SUCCESS)
    return std::nullopt;
  // Size goes in as the room in Value, so that a longer value fails the query instead of
  // overrunning it, and comes back as the stored length.
  DWORD Type = 0, Value = 0, Size = sizeof Value;
  const LONG Result = RegQueryValueEx(Handle, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Handle);
  if (Result != ERROR_SUCCESS || Type != REG_DWORD || Size != sizeof Value)
    return std::nullopt;
  return Value;
}

// Cut toward zero, as every edge is.
int cut(double Value) { return int(Value); }

// The overscan factor A / B: the video is A / B times the size that fits.
struct Overscan {
  double A, B;
};

// 30 / 28 enlarges by about 7.1 percent, 36 / 34 by about 5.9.
Overscan overscanOf(DWORD InputFormat) {
  return is525LineFormat(InputFormat) ? Overscan{30, 28} : Overscan{36, 34};
}

struct Placement {
  RECT Video;
  RECT Frame;
};

// The video of VideoWidth x VideoHeight centred on a W x H desktop.
RECT centred(double W, double H, double VideoWidth, double VideoHeight) {
  // Right and bottom are counted from the edges already cut. A video 1097.14 wide on 1024 starts
  // at -36.57, cut to -36, and ends at 1061.14, cut to 1061.
  const int Top = cut((H - VideoHeight) / 2), Left = cut((W - VideoWidth) / 2);
  return RECT{Left, Top, cut(Left + VideoWidth), cut(Top + VideoHeight)};
}

// A picture of Aw : Ah fitted to the desktop's width; its visible frame
// fills the width and is centred in the height.
Placement fitByWidth(double W, double H, Overscan O, double Aw, double Ah) {
  // The frame may be higher than the desktop: 4:3 on 1280 x 768 is 960 high and runs from -96 to
  // 864.
  const double VideoWidth = O.A * (W / O.B), VideoHeight = VideoWidth / Aw * Ah;
  const double Height = W / Aw * Ah;
  return {centred(W, H, VideoWidth, VideoHeight), RECT{0, cut((H - Height) / 2), cut(W), cut(H + (Height - H) / 2)}};
}

// The same with the axes exchanged: 4:3 on 1366 x 768 is 1024 wide, so the frame runs from 171 to
// 1195.
Placement fitByHeight(double W, double H, Overscan O, double Aw, double Ah) {
  const double VideoHeight = H / O.B * O.A, VideoWidth = VideoHeight / Ah * Aw;
  const double Width = H / Ah * Aw;
  return {centred(W, H, VideoWidth, VideoHeight), RECT{cut((W - Width) / 2), 0, cut(W + (Width - W) / 2), cut(H)}};
}

// The picture stretched over the whole desktop.
Placement stretch(double W, double H, Overscan O) {
  // Each axis is scaled by itself, so the picture's proportions follow the desktop.
  return {centred(W, H, O.A * (W / O.B), H / O.B * O.A), RECT{0, 0, cut(W), cut(H)}};
}

// A 4:3 picture zoomed into a 16:9 frame of the desktop's height.
Placement zoom(double W, double H, Overscan O) {
  // U is a ninth of the height. A 4:3 picture as wide as the 16 U frame is 12 U high, so 3 U of it
  // fall outside. At 1920 x 1080 U is 120 and the picture 1440 high before overscan.
  const double U = H / 9;
  const double VideoHeight = O.A * (12 * U / O.B), VideoWidth = VideoHeight * 4 / 3;
  const int Left = cut((W - 16 * U) / 2);
  return {centred(W, H, VideoWidth, VideoHeight), RECT{Left, 0, cut(Left + 16 * U), cut(H)}};
}

} // namespace

LayoutSettings readLayoutSettings() {
  LayoutSettings Settings;
  Settings.InputFormat = machineDword(CapgraphKey, "EncParaInputFormat").value_or(Settings.InputFormat);
  Settings.NtscUI = machineDword(CapgraphKey, "NTSC UI").value_or(Settings.NtscUI);
  Settings.ClipMacroBlock = machineDword(ViewerKey, "Clip Macro Block").value_or(Settings.ClipMacroBlock);
  return Settings;
}

bool is525LineFormat(DWORD InputFormat) { return InputFormat == 1 || InputFormat == 2 || InputFormat == 4; }

CScreenLayout::CScreenLayout() {
  const DWORD InputFormat = readLayoutSettings().InputFormat;
  RECT Desktop{};
  GetWindowRect(GetDesktopWindow(), &Desktop);
  compute(Desktop, InputFormat);
}

CScreenLayout::CScreenLayout(const RECT &Desktop, DWORD InputFormat) { compute(Desktop, InputFormat); }

void CScreenLayout::compute(const RECT &Desktop, DWORD InputFormat) {
  const Overscan O = overscanOf(InputFormat);
  const double W = Desktop.right - Desktop.left, H = Desktop.bottom - Desktop.top;
  // A desktop without width gets ratio 0 instead of a division by zero and counts as a wide one.
  const double Ratio = W > 0 ? H / W : 0;
  Placement Layouts[3];
  Layouts[0] = Ratio > 0.75 ? fitByWidth(W, H, O, 4, 3) : fitByHeight(W, H, O, 4, 3);
  // 768 / 1280 is exactly the limit and is stretched; 768 / 1366, about 0.56, is fitted as 16:9.
  if (Ratio < 0.6) {
    Layouts[1] = fitByHeight(W, H, O, 16, 9);
    m_nKind = 2;
  } else {
    Layouts[1] = stretch(W, H, O);
    m_nKind = 0;
  }
  if (W == 1280 && H == 768) {
    Layouts[2] = fitByWidth(W, H, O, 4, 3);
    if (m_nKind == 0)
      m_nKind = 1;
  } else {
    Layouts[2] = zoom(W, H, O);
  }
  for (int I = 0; I < 3; ++I) {
    m_rcVideo[I] = Layouts[I].Video;
    m_rcFrame[I] = Layouts[I].Frame;
    const RECT &V = m_rcVideo[I];
    m_bUncovered[I] = V.left > 0 || V.top > 0 || V.right < W || V.bottom < H;
  }
}

// Either pointer may be null when the caller does not want that rectangle.
BOOL CScreenLayout::Get(int Layout, RECT *Video, RECT *Frame) const {
  if (Layout < 0 || Layout > 2)
    Layout = 0;
  if (Video)
    *Video = m_rcVideo[Layout];
  if (Frame)
    *Frame = m_rcFrame[Layout];
  return m_bUncovered[Layout];
}

bool isNtscUI(const LayoutSettings &Settings) {
  return is525LineFormat(Settings.InputFormat) || Settings.NtscUI != 0;
}

bool isLargeScreen(int DesktopHeight, bool CurrentComponent, bool NtscUI) {
  // The interface matters only with the current component; the older one has a single limit.
  const int Limit = !CurrentComponent ? 600 : NtscUI ? 701 : 768;
  return DesktopHeight > Limit;
}

int clipWidth(bool NtscUI, bool SmallLayout, DWORD ClipMacroBlock) {
  if (NtscUI)
    return 0;
  const int V = int(ClipMacroBlock);
  return SmallLayout ? 73 - 9 * V : 162 - 34 * V;
}

int clipHeight(bool NtscUI, bool SmallLayout, DWORD ClipMacroBlock) {
  if (NtscUI)
    return 0;
  const int V = int(ClipMacroBlock);
  return SmallLayout ? 64 - 16 * V : 128 - 32 * V;
}

RECT overscanRect(const RECT &Rect, bool Half, bool NtscUI, int Region, int ClipWidth, int ClipHeight) {
  int Left, Top, Right, Bottom;
  if (NtscUI) {
    // Regions 81 and 1 lose more on the left of a 525-line picture.
    const bool WideLeft = Region == 81 || Region == 1;
    Left = Half ? (WideLeft ? 23 : 7) : (WideLeft ? 30 : 14);
    Top = Bottom = Half ? 8 : 16;
    Right = Half ? 7 : 14;
  } else {
    // The default clip of 128 x 96 gives 14 and 16 at full size, the same as the narrower 525-line
    // margins. A clip wider than 156 makes the margin negative and shrinks the rectangle.
    Left = Right = ((Half ? 78 : 156) - ClipWidth) / 2;
    Top = Bottom = ((Half ? 64 : 128) - ClipHeight) / 2;
  }
  return RECT{Rect.left - Left, Rect.top - Top, Rect.right + Right, Rect.bottom + Bottom};
}

RECT fit4x3Rect(const RECT &Rect) {
  const int W = Rect.right - Rect.left, H = Rect.bottom - Rect.top;
  // Cross-multiplied in 64 bits, so the comparison is exact and cannot overflow.
  if (int64_t(H) * 4 == int64_t(W) * 3)
    return Rect;
  // Too high for 4:3, so the width stays: 640 x 500 gives 480 lines from 10 to 490.
  if (int64_t(H) * 4 > int64_t(W) * 3) {
    const int Height = W * 3 / 4, Top = (H - Height) / 2;
    return RECT{0, Top, W, Top + Height};
  }
  // Too wide, so the height stays: 700 x 480 gives 640 pixels from 30 to 670.
  const int Width = H * 4 / 3, Left = (W - Width) / 2;
  return RECT{Left, 0, Left + Width, H};
}

COLORREF backColor(int DisplayMode) {
  struct Ycc {
    int Y, Cb, Cr;
  };
  const Ycc C = DisplayMode == 1 ? Ycc{56, 194, 118}
                : DisplayMode == 2 ? Ycc{16, 128, 128}
                : DisplayMode == 3 ? Ycc{128, 128, 128}
                                   : Ycc{0, 0, 0};
  // Mode 1 has Cb 66 above and Cr 10 below the neutral 128: red is 56 - 13 = 43, green 56 + 6 - 22
  // = 40 and blue 56 + 114 = 170.
  const int R = C.Y - cut((C.Cr - 128) * -1.371);
  const int G = C.Y - cut((C.Cr - 128) * 0.698) + cut((C.Cb - 128) * -0.336);
  const int B = C.Y - cut((C.Cb - 128) * -1.732);
  // The masks keep the low byte and do not clamp: with all three values 0, red comes to -175 and
  // is stored as 81.
  return COLORREF(R & 0xFF) | COLORREF(G & 0xFF) << 8 | COLORREF(B & 0xFF) << 16;
}

} // namespace tvdeck
