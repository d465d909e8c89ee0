// Classic frame controls: push buttons, check boxes and radio buttons,
// caption buttons, scroll arrows and menu marks.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"

#include <algorithm>

namespace tavisk::user {

namespace {

// Selects a solid pen and brush of one colour for the glyph drawn while it
// lives, and puts the previous ones back.
class GlyphInk {
public:
  // Ellipse outlines with the selected pen and fills with the selected brush, so giving both one
  // colour yields a solid disc with no visible rim.
  GlyphInk(HDC Dc, COLORREF Colour) : Dc(Dc) {
    Pen = CreatePen(PS_SOLID, 1, Colour);
    Brush = CreateSolidBrush(Colour);
    OldPen = SelectObject(Dc, Pen);
    OldBrush = SelectObject(Dc, Brush);
  }
  ~GlyphInk() {
    // The old pen and brush go back first, because GDI must not be asked to delete an object that
    // is still selected into a device context.
    SelectObject(Dc, OldPen);
    SelectObject(Dc, OldBrush);
    DeleteObject(Pen);
    DeleteObject(Brush);
  }
  // A copy would delete the same pen and brush a second time, so one scope owns them.
  GlyphInk(const GlyphInk &) = delete;
  GlyphInk &operator=(const GlyphInk &) = delete;

private:
  HDC Dc;
  HPEN Pen;
  HBRUSH Brush;
  HGDIOBJ OldPen, OldBrush;
};

// Right and bottom are exclusive, so L = 4, R = 5 paints one column. An empty or inverted area
// returns before a brush is made.
void fillRect(HDC Dc, LONG L, LONG T, LONG R, LONG B, COLORREF Colour) {
  if (R <= L || B <= T)
    return;
  HBRUSH Brush = CreateSolidBrush(Colour);
  RECT Part{L, T, R, B};
  FillRect(Dc, &Part, Brush);
  DeleteObject(Brush);
}

COLORREF glyphColour(UINT State) {
  return GetSysColor((State & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
}

// The square a glyph of Size is centred in.
RECT centred(const RECT &R, int Size) {
  // An odd remainder goes to the right and bottom: a 13-pixel glyph in a width of 20 leaves 3
  // pixels before it and 4 after.
  LONG X = R.left + (R.right - R.left - Size) / 2;
  LONG Y = R.top + (R.bottom - R.top - Size) / 2;
  return RECT{X, Y, X + Size, Y + Size};
}

// A raised button face, or a sunken one while pushed.
void buttonFace(HDC Dc, RECT &R, UINT State) {
  UINT Flags = BF_RECT | BF_MIDDLE | BF_SOFT;
  if (State & DFCS_FLAT)
    Flags |= BF_FLAT;
  if (State & DFCS_MONO)
    Flags |= BF_MONO;
  // DrawEdge always shrinks this copy; the caller's rectangle takes the result only when
  // DFCS_ADJUSTRECT asks for it.
  RECT Inside = R;
  DrawEdge(Dc, &Inside, (State & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, Flags | BF_ADJUST);
  if (State & DFCS_ADJUSTRECT)
    R = Inside;
}

// Draws ink alone and leaves the background as it was. Rise is each column's top row, so the
// lowest column covers rows 4 to 6 and the mark fills a 7 by 7 square.
void checkMark(HDC Dc, const RECT &Box, COLORREF Colour) {
  // Seven columns, three pixels tall: down two, then up four.
  const int Rise[7] = {2, 3, 4, 3, 2, 1, 0};
  LONG X0 = Box.left + (Box.right - Box.left - 7) / 2;
  LONG Y0 = Box.top + (Box.bottom - Box.top - 7) / 2;
  for (int I = 0; I < 7; ++I)
    fillRect(Dc, X0 + I, Y0 + Rise[I], X0 + I + 1, Y0 + Rise[I] + 3, Colour);
}

void checkBox(HDC Dc, const RECT &R, UINT State) {
  // The box is at most 13 pixels a side. The sunken edge takes two from each side, which leaves 9,
  // and the 7-pixel check then sits one pixel in.
  RECT Box = centred(R, std::min<LONG>(13, std::min(R.right - R.left, R.bottom - R.top)));
  // The mixed state of a three-state box: a grey check on a grey face, so
  // it cannot be taken for a checked box.
  const bool Mixed = State & DFCS_BUTTON3STATE;
  const bool Grey = State & (DFCS_INACTIVE | DFCS_PUSHED | DFCS_BUTTON3STATE);
  DrawEdge(Dc, &Box, EDGE_SUNKEN, BF_RECT | BF_ADJUST | ((State & DFCS_FLAT) ? BF_FLAT : 0));
  // DrawEdge was not given BF_MIDDLE, so the inside is painted here, after BF_ADJUST has shrunk
  // Box to it and before the check goes on top.
  fillRect(Dc, Box.left, Box.top, Box.right, Box.bottom, GetSysColor(Grey ? COLOR_3DFACE : COLOR_WINDOW));
  if (State & DFCS_CHECKED)
    checkMark(Dc, Box, Mixed ? GetSysColor(COLOR_3DSHADOW) : glyphColour(State));
}

// Builds the button from discs painted over each other, so their order matters. At the full 12
// pixels the shadow disc keeps a 2-pixel ring round an 8-pixel face, and the 4-pixel dot lies in
// the middle of that. Each block ends its GlyphInk before the next one selects new ink.
void radioButton(HDC Dc, const RECT &R, UINT State) {
  RECT Box = centred(R, std::min<LONG>(12, std::min(R.right - R.left, R.bottom - R.top)));
  {
    GlyphInk Ink(Dc, GetSysColor(COLOR_3DSHADOW));
    Ellipse(Dc, Box.left, Box.top, Box.right, Box.bottom);
  }
  {
    const bool Grey = State & (DFCS_INACTIVE | DFCS_PUSHED);
    GlyphInk Ink(Dc, GetSysColor(Grey ? COLOR_3DFACE : COLOR_WINDOW));
    Ellipse(Dc, Box.left + 2, Box.top + 2, Box.right - 2, Box.bottom - 2);
  }
  if (State & DFCS_CHECKED) {
    GlyphInk Ink(Dc, glyphColour(State));
    RECT Dot = centred(Box, 4);
    Ellipse(Dc, Dot.left, Dot.top, Dot.right, Dot.bottom);
  }
}

void triangle(HDC Dc, const RECT &R, UINT Direction, COLORREF Colour) {
  // A triangle of base 7 and height 4 pointing the given way.
  LONG Cx = (R.left + R.right) / 2, Cy = (R.top + R.bottom) / 2;
  // Row 0 is the base, 7 pixels across, and row 3 the tip, 1 pixel across. Up puts the base at Cy
  // + 1 and the tip at Cy - 2; down runs the other way over the same four rows, so opposite arrows
  // line up. Left and right do the same with columns about Cx.
  for (int Row = 0; Row < 4; ++Row) {
    int Half = 3 - Row; // widest at the base
    switch (Direction) {
    case DFCS_SCROLLUP:
      fillRect(Dc, Cx - Half, Cy + 1 - Row, Cx + Half + 1, Cy + 2 - Row, Colour);
      break;
    case DFCS_SCROLLDOWN:
    case DFCS_SCROLLCOMBOBOX:
      fillRect(Dc, Cx - Half, Cy - 2 + Row, Cx + Half + 1, Cy - 1 + Row, Colour);
      break;
    case DFCS_SCROLLLEFT:
      fillRect(Dc, Cx + 1 - Row, Cy - Half, Cx + 2 - Row, Cy + Half + 1, Colour);
      break;
    default:
      fillRect(Dc, Cx - 2 + Row, Cy - Half, Cx - 1 + Row, Cy + Half + 1, Colour);
      break;
    }
  }
}

void captionGlyph(HDC Dc, const RECT &R, UINT Kind, COLORREF Colour) {
  // The face comes in unshrunk, so the 8 taken off leaves room for its edge and a margin: an 18 by
  // 16 button gets an 8-pixel glyph. Small buttons still get 6.
  RECT G = centred(R, std::max<LONG>(6, std::min(R.right - R.left, R.bottom - R.top) - 8));
  LONG W = G.right - G.left;
  switch (Kind) {
  case DFCS_CAPTIONCLOSE:
    // Two diagonals, two pixels wide.
    for (LONG I = 0; I < W; ++I) {
      fillRect(Dc, G.left + I, G.top + I, G.left + I + 2, G.top + I + 1, Colour);
      fillRect(Dc, G.right - I - 2, G.top + I, G.right - I, G.top + I + 1, Colour);
    }
    break;
  case DFCS_CAPTIONMIN:
    fillRect(Dc, G.left, G.bottom - 2, G.left + W * 2 / 3, G.bottom, Colour);
    break;
  case DFCS_CAPTIONMAX:
    // The top side is two pixels thick, like a title bar; the other three are one.
    fillRect(Dc, G.left, G.top, G.right, G.top + 2, Colour);
    fillRect(Dc, G.left, G.top, G.left + 1, G.bottom, Colour);
    fillRect(Dc, G.right - 1, G.top, G.right, G.bottom, Colour);
    fillRect(Dc, G.left, G.bottom - 1, G.right, G.bottom, Colour);
    break;
  case DFCS_CAPTIONRESTORE: {
    // Two overlapping windows: the back one up and right.
    LONG S = W * 2 / 3;
    // With W = 9, S is 6: the first pass puts a frame 3 pixels right at the top, the second one 3
    // pixels down at the left. Both values must be LONG, since the braces deduce a single element
    // type.
    for (LONG D : {static_cast<LONG>(0), W - S}) {
      LONG L = G.left + (W - S) - D, T = G.top + D;
      fillRect(Dc, L, T, L + S, T + 2, Colour);
      fillRect(Dc, L, T, L + 1, T + S, Colour);
      fillRect(Dc, L + S - 1, T, L + S, T + S, Colour);
      fillRect(Dc, L, T + S - 1, L + S, T + S, Colour);
    }
    break;
  }
  default: { // help: a question mark
    // A transparent background keeps the button face visible round the character. Mode and colour
    // are put back afterwards because they belong to the caller's device context.
    int OldMode = SetBkMode(Dc, TRANSPARENT);
    COLORREF OldColour = SetTextColor(Dc, Colour);
    RECT Text = R;
    DrawText(Dc, "?", 1, &Text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(Dc, OldColour);
    SetBkMode(Dc, OldMode);
    break;
  }
  }
}

} // namespace

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

// Checks its arguments before drawing, then picks a painter by Type. Only a push button can hand a
// shrunken rectangle back through Rect; the other kinds leave it as given.
BOOL DrawFrameControl(HDC Dc, LPRECT Rect, UINT Type, UINT State) {
  if (!Rect || GetObjectType(Dc) == 0) {
    SetLastError(Rect ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The low byte names the shape within a Type. The full State still goes to the painters, which
  // read pushed, inactive, flat and checked from it.
  const UINT Kind = State & 0xFF;
  switch (Type) {
  case DFC_BUTTON:
    if (Kind & DFCS_BUTTONPUSH) {
      buttonFace(Dc, *Rect, State);
      return TRUE;
    }
    if (Kind & DFCS_BUTTONRADIO)
      radioButton(Dc, *Rect, State);
    else
      checkBox(Dc, *Rect, State);
    return TRUE;
  case DFC_CAPTION: {
    RECT Face = *Rect;
    // Without DFCS_ADJUSTRECT, Face stays the whole button, which is the size captionGlyph takes
    // its margin from.
    buttonFace(Dc, Face, State & ~static_cast<UINT>(DFCS_ADJUSTRECT));
    captionGlyph(Dc, Face, Kind, glyphColour(State));
    return TRUE;
  }
  case DFC_SCROLL: {
    RECT Face = *Rect;
    buttonFace(Dc, Face, State & ~static_cast<UINT>(DFCS_ADJUSTRECT));
    triangle(Dc, Face, Kind, glyphColour(State));
    return TRUE;
  }
  case DFC_MENU:
    if (Kind == DFCS_MENUCHECK) {
      checkMark(Dc, *Rect, GetSysColor(COLOR_MENUTEXT));
    } else if (Kind == DFCS_MENUBULLET) {
      // The ink lives until the end of this branch, so the device context has its own pen and
      // brush back before the function returns.
      GlyphInk Ink(Dc, GetSysColor(COLOR_MENUTEXT));
      RECT Dot = centred(*Rect, 6);
      Ellipse(Dc, Dot.left, Dot.top, Dot.right, Dot.bottom);
    } else {
      triangle(Dc, *Rect, DFCS_SCROLLRIGHT, GetSysColor(COLOR_MENUTEXT));
    }
    return TRUE;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
}

} // extern "C"
