// "msctls_progress32". The position stays inside the range; stepping past
// the maximum starts again from the minimum, as a bar that shows repeated
// work does.
#include "platform/comctl/internal/bar_support.h"

namespace tavisk::comctl {

namespace {

struct ProgressState {
  int Low = 0, High = 100, Pos = 0, Step = 10;
  COLORREF Bar = CLR_DEFAULT, Back = CLR_DEFAULT;
};

ControlStates<ProgressState> &states() {
  static auto *S = new ControlStates<ProgressState>; // never destroyed
  return *S;
}

// std::clamp needs its low bound no higher than its high one. With High below Low the bounds
// collapse to Low, so each position becomes Low.
int clampPos(const ProgressState &S, int Pos) { return std::clamp(Pos, S.Low, std::max(S.Low, S.High)); }

// Moves to Pos (clamped); the position before.
int moveTo(HWND W, int Pos) {
  auto S = states().get(W);
  const int Old = S->Pos;
  S->Pos = clampPos(*S, Pos);
  // Setting the same position again, or one clamped back to it, causes no repaint.
  if (S->Pos != Old)
    InvalidateRect(W, nullptr, FALSE);
  return Old;
}

// Both forms answer the old range packed in two words.
LRESULT setRange(HWND W, int Low, int High) {
  auto S = states().get(W);
  // Only the low 16 bits of each end survive here: an old high end of 100000 comes back as 34464.
  // PBM_GETRANGE gives the full values.
  const LRESULT Old = MAKELONG(static_cast<WORD>(S->Low), static_cast<WORD>(S->High));
  S->Low = Low;
  S->High = High;
  // A narrower range pulls the position in with it: 80 under a new range of 0 to 50 becomes 50.
  S->Pos = clampPos(*S, S->Pos);
  InvalidateRect(W, nullptr, FALSE);
  return Old;
}

// A system brush belongs to the system and must not be deleted, while a solid one belongs to the
// caller, who has to test the colour against CLR_DEFAULT again to tell which it got.
HBRUSH brushOf(COLORREF Colour, int Default) {
  return Colour == CLR_DEFAULT ? GetSysColorBrush(Default) : CreateSolidBrush(Colour);
}

void paint(HWND W, HDC Dc) {
  auto S = states().get(W);
  RECT C = clientRect(W);
  // BF_ADJUST shrinks C to the inside of the edge, so the lengths below leave the border out.
  DrawEdge(Dc, &C, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  HBRUSH Back = brushOf(S->Back, COLOR_BTNFACE), Bar = brushOf(S->Bar, COLOR_HIGHLIGHT);
  FillRect(Dc, &C, Back);
  const bool Vertical = styleOf(W) & PBS_VERTICAL;
  const long long Range = static_cast<long long>(S->High) - S->Low;
  const int Length = Vertical ? C.bottom - C.top : C.right - C.left;
  // Position 25 of 0 to 100 on a length of 200 fills 50 pixels. The test on Range also keeps an
  // empty range from dividing by zero.
  const int Filled = Range > 0 ? static_cast<int>((S->Pos - S->Low) * Length / Range) : 0;
  RECT Done = C;
  if (Vertical)
    Done.top = C.bottom - Filled;
  else
    Done.right = C.left + Filled;
  if (styleOf(W) & PBS_SMOOTH) {
    FillRect(Dc, &Done, Bar);
  } else {
    // Classic blocks: two thirds of the bar's thickness, a gap of two pixels.
    const int Thick = Vertical ? C.right - C.left : C.bottom - C.top;
    // A thickness of 18 gives blocks of 12 starting at 0, 14 and 28; with 30 pixels filled the
    // last is cut to 2. The minimum of 2 keeps a very thin bar visible.
    const int Block = std::max(2, Thick * 2 / 3), Gap = 2;
    for (int At = 0; At < Filled; At += Block + Gap) {
      const int End = std::min(Filled, At + Block);
      RECT B = Vertical ? RECT{C.left, C.bottom - End, C.right, C.bottom - At}
                        : RECT{C.left + At, C.top, C.left + End, C.bottom};
      FillRect(Dc, &B, Bar);
    }
  }
  if (S->Back != CLR_DEFAULT)
    DeleteObject(Back);
  if (S->Bar != CLR_DEFAULT)
    DeleteObject(Bar);
}

} // namespace

LRESULT CALLBACK progressProc(HWND W, UINT Message, WPARAM Wp, LPARAM L) {
  switch (Message) {
  case WM_NCDESTROY:
    states().drop(W);
    return DefWindowProc(W, Message, Wp, L);
  case PBM_SETRANGE:
    return setRange(W, static_cast<WORD>(LOWORD(L)), static_cast<WORD>(HIWORD(L)));
  case PBM_SETRANGE32:
    return setRange(W, static_cast<int>(Wp), static_cast<int>(L));
  case PBM_GETRANGE: {
    auto S = states().get(W);
    if (L) {
      auto *Range = reinterpret_cast<PBRANGE *>(L);
      Range->iLow = S->Low;
      Range->iHigh = S->High;
    }
    return Wp ? S->Low : S->High;
  }
  case PBM_SETPOS:
    return moveTo(W, static_cast<int>(Wp));
  case PBM_DELTAPOS:
    // A delta stops at the ends of the range, where PBM_STEPIT wraps.
    return moveTo(W, states().get(W)->Pos + static_cast<int>(Wp));
  case PBM_GETPOS:
    return states().get(W)->Pos;
  case PBM_SETSTEP: {
    auto S = states().get(W);
    const int Old = S->Step;
    S->Step = static_cast<int>(Wp);
    return Old;
  }
  case PBM_GETSTEP:
    return states().get(W)->Step;
  case PBM_STEPIT: {
    auto S = states().get(W);
    const int Old = S->Pos;
    long long Next = static_cast<long long>(Old) + S->Step;
    const long long Range = static_cast<long long>(S->High) - S->Low;
    // With 0 to 100, 95 plus 10 wraps to 5, and 5 minus 10 to 95; adding Range before the second
    // remainder handles the negative case. Landing exactly on High stays there. An empty range
    // skips this and moveTo clamps.
    if (Range > 0 && (Next > S->High || Next < S->Low))
      Next = S->Low + ((Next - S->Low) % Range + Range) % Range;
    moveTo(W, static_cast<int>(Next));
    return Old;
  }
  case PBM_SETBARCOLOR:
  case PBM_SETBKCOLOR: {
    auto S = states().get(W);
    COLORREF &Colour = Message == PBM_SETBARCOLOR ? S->Bar : S->Back;
    const COLORREF Old = Colour;
    Colour = static_cast<COLORREF>(L);
    InvalidateRect(W, nullptr, FALSE);
    return Old;
  }
  case PBM_GETBARCOLOR:
    return states().get(W)->Bar;
  case PBM_GETBKCOLOR:
    return states().get(W)->Back;
  case WM_ERASEBKGND:
    // Claims the erase as done, since paint fills the background itself; erasing first would
    // flicker.
    return 1;
  case WM_PAINT:
    return paintWhole(W, paint);
  default:
    return DefWindowProc(W, Message, Wp, L);
  }
}

} // namespace tavisk::comctl
