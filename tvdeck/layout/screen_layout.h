// Where the viewer puts the analog video: far enough beyond the visible
// area that the picture's ragged edges (overscan) stay outside it, fitted to
// the desktop for the three full-screen layouts, and the plain colours shown
// where the video is hidden. Everything here is a pure function of the
// desktop's size and the values handed in; the machine's values are read
// once by readLayoutSettings.
//
// Rectangles are left, top, right, bottom in pixels; a video rectangle may
// begin above and left of the desktop and end beyond it.
#pragma once

#include "platform/user/user.h"

namespace tvdeck {

// The machine values the geometry depends on.
struct LayoutSettings {
  DWORD InputFormat = 2;    // the capture component's "EncParaInputFormat"
  DWORD NtscUI = 0;         // the capture component's "NTSC UI"
  DWORD ClipMacroBlock = 1; // the viewer's "Clip Macro Block"
};

// The values from the registry; a value missing or of another type keeps
// its default.
LayoutSettings readLayoutSettings();

// Input formats 1, 2 and 4 are 525-line sources; every other is 625-line.
bool is525LineFormat(DWORD InputFormat);

class CScreenLayout {
public:
  // The desktop window's rectangle and the machine's input format.
  CScreenLayout();
  CScreenLayout(const RECT &Desktop, DWORD InputFormat);
  virtual ~CScreenLayout() = default;

  // The video and frame rectangles of layout 0 to 2 (any other number is
  // layout 0); whether the video leaves part of the desktop uncovered.
  BOOL Get(int Layout, RECT *Video, RECT *Frame) const;
  // 0: layout 1 stretches the picture; 1: a 1280 x 768 desktop whose layout
  // 2 fits 4:3 by width; 2: a desktop wider than 5:3 whose layout 1 fits
  // 16:9 by height.
  int Kind() const { return m_nKind; }

private:
  void compute(const RECT &Desktop, DWORD InputFormat);

  RECT m_rcVideo[3] = {};
  RECT m_rcFrame[3] = {};
  BOOL m_bUncovered[3] = {};
  int m_nKind = 0;
};

// The user interface follows 525-line sources: the input format is one, or
// the capture component's "NTSC UI" says so.
bool isNtscUI(const LayoutSettings &Settings);

// A desktop higher than 600 lines (the older capture component), 701 (the
// current one with the 525-line interface) or 768 (the current one).
bool isLargeScreen(int DesktopHeight, bool CurrentComponent, bool NtscUI);

// The picture's clipped border in pixels, 0 with the 525-line interface.
int clipWidth(bool NtscUI, bool SmallLayout, DWORD ClipMacroBlock);
int clipHeight(bool NtscUI, bool SmallLayout, DWORD ClipMacroBlock);

// Rect grown on each side by the overscan margins of the interface (Region
// is the lookup tables' region number).
RECT overscanRect(const RECT &Rect, bool Half, bool NtscUI, int Region, int ClipWidth, int ClipHeight);

// The largest 4:3 rectangle centred in Rect, whose left and top are 0.
RECT fit4x3Rect(const RECT &Rect);

// The colour (0x00BBGGRR) painted where display mode 1 to 3 hides the video;
// any other mode gives the colour of a zero luminance and colour difference.
COLORREF backColor(int DisplayMode);

inline int filmrollMargin() { return 0; }
inline int filmrollExtra(bool CurrentComponent) { return CurrentComponent ? 30 : 0; }
inline bool useLargeFilmroll(bool LargeScreen, bool CurrentComponent) { return LargeScreen && CurrentComponent; }

} // namespace tvdeck
