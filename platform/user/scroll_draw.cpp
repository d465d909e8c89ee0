// A scroll bar's arithmetic and look: the position kept in range, the
// arrows at the ends, the thumb sized to the page, and the classic
// painting.
#include "platform/user/internal/scroll.h"

#include "platform/gdi/gdi.h"

#include <algorithm>

namespace tavisk::user::scroll {

namespace {

constexpr int MinThumb = 8;
constexpr int FixedThumb = 16; // without a page

LONG length(const RECT &R, bool Vertical) { return Vertical ? R.bottom - R.top : R.right - R.left; }

} // namespace

// The highest position that still shows a full last page: for 0 to 99 with a page of 10 it is 99 -
// 9 = 90, and without a page the maximum itself. It never falls below the minimum, so it can bound
// a clamp.
int lastPos(const State &S) {
  const int Span = S.Page ? static_cast<int>(S.Page) - 1 : 0;
  return std::max(S.Min, S.Max - Span);
}

// The order matters: range first, then the page cut to it, then both positions clamped to what
// these allow. The clamp runs whatever the mask holds, so cutting 0 to 99 down to 0 to 49 with a
// page of 10 pulls a position of 90 back to 40.
int apply(State &S, const SCROLLINFO &Info) {
  if (Info.fMask & SIF_RANGE) {
    S.Min = Info.nMin;
    S.Max = std::max(Info.nMin, Info.nMax);
  }
  if (Info.fMask & SIF_PAGE)
    S.Page = Info.nPage;
  // A page is at most the whole range.
  const long long Range = static_cast<long long>(S.Max) - S.Min + 1;
  S.Page = static_cast<UINT>(std::min<long long>(S.Page, Range));
  if (Info.fMask & SIF_POS)
    S.Pos = Info.nPos;
  S.Pos = std::clamp(S.Pos, S.Min, lastPos(S));
  S.TrackPos = std::clamp(S.TrackPos, S.Min, lastPos(S));
  return S.Pos;
}

void fill(const State &S, SCROLLINFO &Info) {
  if (Info.fMask & SIF_RANGE) {
    Info.nMin = S.Min;
    Info.nMax = S.Max;
  }
  if (Info.fMask & SIF_PAGE)
    Info.nPage = S.Page;
  if (Info.fMask & SIF_POS)
    Info.nPos = S.Pos;
  if (Info.fMask & SIF_TRACKPOS)
    Info.nTrackPos = S.TrackPos;
}

bool scrolls(const State &S) {
  // Widened before subtracting, as a range from INT_MIN to INT_MAX overflows an int.
  const long long Range = static_cast<long long>(S.Max) - S.Min + 1;
  return S.Max > S.Min && (S.Page == 0 || Range > static_cast<long long>(S.Page));
}

Layout layout(const RECT &Bar, bool Vertical, const State &S) {
  Layout L;
  const LONG Long = length(Bar, Vertical);
  const LONG Thick = Vertical ? Bar.right - Bar.left : Bar.bottom - Bar.top;
  // Arrows are square, or share a bar too short for two.
  const LONG Arrow = std::min<LONG>(Thick, Long / 2);
  // The track is what the arrows leave: a vertical bar 16 wide and 132 tall keeps 100 between
  // them, one 16 by 20 has arrows of 10 and an empty track.
  if (Vertical) {
    L.Up = RECT{Bar.left, Bar.top, Bar.right, Bar.top + Arrow};
    L.Down = RECT{Bar.left, Bar.bottom - Arrow, Bar.right, Bar.bottom};
    L.Track = RECT{Bar.left, L.Up.bottom, Bar.right, L.Down.top};
  } else {
    L.Up = RECT{Bar.left, Bar.top, Bar.left + Arrow, Bar.bottom};
    L.Down = RECT{Bar.right - Arrow, Bar.top, Bar.right, Bar.bottom};
    L.Track = RECT{L.Up.right, Bar.top, L.Down.left, Bar.bottom};
  }
  const LONG Track = length(L.Track, Vertical);
  if (!scrolls(S) || S.Disabled == ESB_DISABLE_BOTH)
    return L;
  const long long Range = static_cast<long long>(S.Max) - S.Min + 1;
  // On a track of 100, a page of 10 out of 0 to 99 gives a thumb of 10.
  LONG Thumb = S.Page ? static_cast<LONG>(Track * static_cast<long long>(S.Page) / Range) : FixedThumb;
  Thumb = std::max<LONG>(Thumb, MinThumb);
  // A thumb that would fill the track could not move, so none is laid out.
  if (Thumb >= Track)
    return L;
  const long long Steps = static_cast<long long>(lastPos(S)) - S.Min;
  // The room beside the thumb stands for the steps up to the last position: 0 to 9 without a page,
  // on a track of 100, has 84 for 9 steps, so position 3 puts the thumb at 28.
  const LONG Offset = Steps > 0 ? static_cast<LONG>((S.Pos - S.Min) * (Track - Thumb) / Steps) : 0;
  L.HasThumb = true;
  if (Vertical)
    L.Thumb = RECT{Bar.left, L.Track.top + Offset, Bar.right, L.Track.top + Offset + Thumb};
  else
    L.Thumb = RECT{L.Track.left + Offset, Bar.top, L.Track.left + Offset + Thumb, Bar.bottom};
  return L;
}

Part partAt(const Layout &L, bool Vertical, POINT P) {
  if (PtInRect(&L.Up, P))
    return Part::LineUp;
  if (PtInRect(&L.Down, P))
    return Part::LineDown;
  // Without a thumb the track has no side to page towards.
  if (!PtInRect(&L.Track, P) || !L.HasThumb)
    return Part::None;
  if (PtInRect(&L.Thumb, P))
    return Part::Thumb;
  const bool Before = Vertical ? P.y < L.Thumb.top : P.x < L.Thumb.left;
  return Before ? Part::PageUp : Part::PageDown;
}

int positionAt(const Layout &L, bool Vertical, const State &S, POINT P, POINT Grab) {
  const LONG Thumb = length(L.Thumb, Vertical);
  const LONG Free = length(L.Track, Vertical) - Thumb;
  if (Free <= 0)
    return S.Pos;
  // Where the thumb's leading edge would be, the grab point kept under the mouse.
  const LONG Moved = Vertical ? P.y - Grab.y : P.x - Grab.x;
  // L must be the layout from the moment of the grab; one made again during the drag would count
  // the movement twice.
  const LONG Start = (Vertical ? L.Thumb.top - L.Track.top : L.Thumb.left - L.Track.left) + Moved;
  const long long Steps = static_cast<long long>(lastPos(S)) - S.Min;
  const long long At = std::clamp<long long>(Start, 0, Free);
  // Half of Free is added to round to the nearest position: with 84 free and 9 steps, a start of
  // 33 gives (297 + 42) / 84 = 4, not 3.
  return S.Min + static_cast<int>((At * Steps + Free / 2) / Free);
}

WORD codeOf(Part P) {
  switch (P) {
  case Part::LineUp: return SB_LINEUP;
  case Part::PageUp: return SB_PAGEUP;
  case Part::PageDown: return SB_PAGEDOWN;
  case Part::LineDown: return SB_LINEDOWN;
  case Part::Thumb: return SB_THUMBPOSITION;
  default: return SB_ENDSCROLL;
  }
}

void paint(HDC Dc, const RECT &Bar, bool Vertical, const State &S, bool Enabled) {
  if (Bar.right <= Bar.left || Bar.bottom <= Bar.top)
    return;
  const Layout L = layout(Bar, Vertical, S);
  FillRect(Dc, &L.Track, GetSysColorBrush(COLOR_SCROLLBAR));
  const bool Live = Enabled && scrolls(S);
  RECT Up = L.Up, Down = L.Down;
  const UINT UpKind = Vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT;
  const UINT DownKind = Vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
  DrawFrameControl(Dc, &Up, DFC_SCROLL,
                   UpKind | (!Live || (S.Disabled & ESB_DISABLE_UP) ? DFCS_INACTIVE : 0));
  DrawFrameControl(Dc, &Down, DFC_SCROLL,
                   DownKind | (!Live || (S.Disabled & ESB_DISABLE_DOWN) ? DFCS_INACTIVE : 0));
  if (Live && L.HasThumb) {
    RECT Thumb = L.Thumb;
    FillRect(Dc, &Thumb, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(Dc, &Thumb, EDGE_RAISED, BF_RECT);
  }
}

} // namespace tavisk::user::scroll
