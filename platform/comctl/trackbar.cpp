// "msctls_trackbar32". Positions are kept inside the range at every change;
// the channel maps the range onto the pixels between the thumb's two
// extreme centres.
#include "platform/comctl/internal/bar_support.h"

#include <functional>
#include <vector>

namespace tavisk::comctl {

namespace {

constexpr int ChannelMargin = 8; // pixels from the ends of the window to the channel
constexpr int ThumbBreadth = 11; // the thumb's size along the channel
constexpr int DefaultThumbLength = 20;
// SetTimer with an id already in use on the window replaces that timer, so one id serves both the
// long first delay and the shorter repeats.
constexpr UINT_PTR RepeatTimer = 1;
constexpr UINT FirstRepeatMs = 400, RepeatMs = 100;

enum class Drag { None, Thumb, Page };

// Min <= Max, and Pos, SelStart and SelEnd within them, hold only because range and selection
// changes go through rangeChanged and moves through moveTo. Code that writes these fields directly
// has to restore that itself.
struct TrackbarState {
  int Min = 0, Max = 100, Pos = 0;
  int Line = 1, Page = 20;
  bool PageSet = false; // set by the program: no longer a fifth of the range
  int TicFreq = 1;
  // Positions are kept as DWORD but may be negative: -5 is stored as 4294967291. Cast back to int
  // before comparing or drawing.
  std::vector<DWORD> Tics; // inner ticks, ascending (the ends always have one)
  int SelStart = 0, SelEnd = 0;
  int ThumbLength = DefaultThumbLength;
  bool Focused = false;
  Drag Dragging = Drag::None;
  int DragOffset = 0;   // thumb centre minus the pointer, along the channel
  int PageTarget = 0;   // the position under the pointer while paging
  // Fixed at the button press and not changed while the pointer moves, so one press pages in one
  // direction only.
  int PageCode = TB_PAGEDOWN;
  HFONT Font = nullptr;
};

ControlStates<TrackbarState> &states() {
  static auto *S = new ControlStates<TrackbarState>; // never destroyed
  return *S;
}

bool vertical(HWND W) { return styleOf(W) & TBS_VERT; }

// std::clamp is undefined when its upper bound is below its lower one; the inner max keeps the
// bounds ordered even if Max is still below Min.
int clampPos(const TrackbarState &S, int Pos) { return std::clamp(Pos, S.Min, std::max(S.Min, S.Max)); }

// With TBS_AUTOTICKS the whole list is rebuilt, so ticks added by TBM_SETTIC are lost; without the
// style the list is left alone. A range of 0 to 100 with TicFreq 25 gives 25, 50 and 75.
void autoTicks(HWND W, TrackbarState &S) {
  if (!(styleOf(W) & TBS_AUTOTICKS))
    return;
  S.Tics.clear();
  // A step of zero or less would keep the loop below from ever reaching Max; such a frequency
  // leaves no inner ticks.
  if (S.TicFreq <= 0)
    return;
  // The sum is made in 64 bits because P + TicFreq can pass the largest int when Max is near it.
  for (long long P = static_cast<long long>(S.Min) + S.TicFreq; P < S.Max; P += S.TicFreq)
    S.Tics.push_back(static_cast<DWORD>(P));
}

// Repairs everything that depends on the range after Min, Max or the selection was changed. Max is
// settled first because the page size, the clamping and the ticks all read it. A minimum of 200
// set on 0 to 100 gives 200 to 200, and a later maximum of 300 opens the range again.
void rangeChanged(HWND W, TrackbarState &S) {
  if (S.Max < S.Min)
    S.Max = S.Min;
  // A fifth of a range shorter than 5 is 0 in integer division; the floor of 1 keeps paging able
  // to move.
  if (!S.PageSet)
    S.Page = std::max(1, (S.Max - S.Min) / 5);
  S.Pos = clampPos(S, S.Pos);
  S.SelStart = clampPos(S, S.SelStart);
  S.SelEnd = clampPos(S, S.SelEnd);
  autoTicks(W, S);
  // Drops ticks set by hand that the new range no longer encloses. Those equal to an end go too,
  // since paintTicks and TBM_GETNUMTICS add the two ends themselves.
  std::erase_if(S.Tics, [&](DWORD T) {
    const int P = static_cast<int>(T);
    return P <= S.Min || P >= S.Max;
  });
}

// Lengths along and across the channel, whichever way the control lies.
struct Axes {
  int Along, Across;
};

Axes axes(HWND W) {
  const RECT C = clientRect(W);
  return vertical(W) ? Axes{C.bottom, C.right} : Axes{C.right, C.bottom};
}

// Builds a window rectangle from channel coordinates by swapping the axes when vertical, so the
// layout code is written once for both directions.
RECT orient(HWND W, int AlongFrom, int AcrossFrom, int AlongTo, int AcrossTo) {
  return vertical(W) ? RECT{AcrossFrom, AlongFrom, AcrossTo, AlongTo}
                     : RECT{AlongFrom, AcrossFrom, AlongTo, AcrossTo};
}

// Leaves 4 pixels of the window's breadth free but never goes below 4: a breadth of 30 keeps the
// default 20, a breadth of 20 gives 16.
int thumbLength(HWND W, const TrackbarState &S) {
  return std::max(4, std::min(S.ThumbLength, axes(W).Across - 4));
}

// Where the thumb starts across the channel: ticks take room on their side.
int thumbTop(HWND W, const TrackbarState &S) {
  const DWORD Style = styleOf(W);
  const int Room = axes(W).Across - thumbLength(W, S);
  if (Style & TBS_BOTH)
    return Room / 2;
  if (Style & TBS_NOTICKS)
    return Room / 2;
  // A breadth of 30 and a thumb of 20 leave Room 10: the thumb starts at 8 with ticks above it, at
  // 4 with ticks below it, and at 5 in the centred cases above.
  return (Style & TBS_TOP) ? std::min(Room, 8) : std::max(0, std::min(Room, 4));
}

// The pixel range of the thumb's centre, along the channel.
int firstCentre() { return ChannelMargin + ThumbBreadth / 2; }
// Never below firstCentre, so the span between the two is zero or more. In a window 200 long the
// centres run from 13 to 186, and the thumb's edges then meet the channel's ends at 8 and 192; the
// extra 1 allows for the exclusive far edge.
int lastCentre(HWND W) { return std::max(firstCentre(), axes(W).Along - ChannelMargin - ThumbBreadth / 2 - 1); }

// Adding half the range rounds to the nearest pixel. With centres 13 to 186 and a range of 0 to
// 100, position 50 gives (50 * 173 + 50) / 100 = 87, so pixel 100. An empty range puts the thumb
// at the first centre instead of dividing by zero.
int centreOf(HWND W, const TrackbarState &S, int Pos) {
  const int Span = lastCentre(W) - firstCentre();
  const long long Range = static_cast<long long>(S.Max) - S.Min;
  if (Range <= 0)
    return firstCentre();
  return firstCentre() + static_cast<int>((static_cast<long long>(Pos - S.Min) * Span + Range / 2) / Range);
}

// The inverse of centreOf, also rounded: pixel 100 is offset 87, and (87 * 100 + 86) / 173 gives
// 50 again. Pixels beyond the extreme centres count as the ends, which lets a captured pointer
// leave the window.
int posAt(HWND W, const TrackbarState &S, int Pixel) {
  const int Span = lastCentre(W) - firstCentre();
  if (Span <= 0)
    return S.Min;
  const long long Range = static_cast<long long>(S.Max) - S.Min;
  const long long Offset = std::clamp(Pixel - firstCentre(), 0, Span);
  return S.Min + static_cast<int>((Offset * Range + Span / 2) / Span);
}

// Four pixels thick and centred on the thumb's middle, so it shifts with the thumb when the tick
// style changes.
RECT channelRect(HWND W, const TrackbarState &S) {
  const int Middle = thumbTop(W, S) + thumbLength(W, S) / 2;
  return orient(W, ChannelMargin, Middle - 2, axes(W).Along - ChannelMargin, Middle + 2);
}

RECT thumbRect(HWND W, const TrackbarState &S) {
  const int Centre = centreOf(W, S, S.Pos), Top = thumbTop(W, S);
  return orient(W, Centre - ThumbBreadth / 2, Top, Centre + ThumbBreadth / 2 + 1, Top + thumbLength(W, S));
}

// The coordinates are taken as signed because a captured pointer can be left of or above the
// window.
int alongOf(HWND W, LPARAM L) { return vertical(W) ? GET_Y_LPARAM(L) : GET_X_LPARAM(L); }

// Only the two thumb codes carry a position, cut to 16 bits; for the others the parent has to ask
// with TBM_GETPOS. SendMessage returns after the parent has handled it, so callers store the new
// position before calling this.
void scroll(HWND W, int Code, int Pos) {
  const bool WithPos = Code == TB_THUMBPOSITION || Code == TB_THUMBTRACK;
  if (HWND Parent = GetParent(W))
    SendMessage(Parent, vertical(W) ? WM_VSCROLL : WM_HSCROLL,
                MAKEWPARAM(Code, WithPos ? static_cast<WORD>(Pos) : 0), reinterpret_cast<LPARAM>(W));
}

// Moves the thumb to Pos (clamped); true when it moved.
bool moveTo(HWND W, int Pos) {
  auto S = states().get(W);
  Pos = clampPos(*S, Pos);
  if (Pos == S->Pos)
    return false;
  S->Pos = Pos;
  InvalidateRect(W, nullptr, FALSE);
  return true;
}

// One step of a key or of paging: moves, then tells the parent.
void step(HWND W, int Code) {
  auto S = states().get(W);
  int Pos = S->Pos;
  switch (Code) {
  case TB_LINEUP: Pos -= S->Line; break;
  case TB_LINEDOWN: Pos += S->Line; break;
  case TB_PAGEUP: Pos -= S->Page; break;
  case TB_PAGEDOWN: Pos += S->Page; break;
  case TB_TOP: Pos = S->Min; break;
  case TB_BOTTOM: Pos = S->Max; break;
  default: return;
  }
  moveTo(W, Pos);
  scroll(W, Code, S->Pos);
}

// TB_LINEUP is 0, so "no such key" has to be -1 and callers test for a negative value.
int keyCode(WPARAM Key) {
  switch (Key) {
  case VK_LEFT:
  case VK_UP: return TB_LINEUP;
  case VK_RIGHT:
  case VK_DOWN: return TB_LINEDOWN;
  case VK_PRIOR: return TB_PAGEUP;
  case VK_NEXT: return TB_PAGEDOWN;
  case VK_HOME: return TB_TOP;
  case VK_END: return TB_BOTTOM;
  default: return -1;
  }
}

// A page step toward the pointer while the button is held, until the thumb
// reaches it.
void pageTowardPointer(HWND W) {
  auto S = states().get(W);
  const bool Before = S->PageTarget < S->Pos;
  // Stops once the thumb has reached or passed the pointer, or it would swing back and forth. From
  // 50 with Page 20 and a target of 65 the first step goes to 70; the target is then behind the
  // thumb while PageCode is still TB_PAGEDOWN, so nothing more happens.
  if (S->PageTarget == S->Pos || Before != (S->PageCode == TB_PAGEUP))
    return;
  step(W, S->PageCode);
}

void endDrag(HWND W) {
  auto S = states().get(W);
  const Drag Was = S->Dragging;
  if (Was == Drag::None)
    return;
  // Cleared before anything is sent: ReleaseCapture below brings WM_CAPTURECHANGED, which calls
  // endDrag again, and that second call must find nothing to do.
  S->Dragging = Drag::None;
  KillTimer(W, RepeatTimer);
  if (Was == Drag::Thumb)
    scroll(W, TB_THUMBPOSITION, S->Pos);
  scroll(W, TB_ENDTRACK, 0);
  if (GetCapture() == W)
    ReleaseCapture();
  sendNotify(W, NM_RELEASEDCAPTURE);
  InvalidateRect(W, nullptr, FALSE);
}

// Ticks start 2 pixels off the thumb's edge, the ends 4 long and the inner ones 3. TBS_BOTH
// outranks TBS_TOP and draws on either side.
void paintTicks(HWND W, const TrackbarState &S, HDC Dc) {
  const DWORD Style = styleOf(W);
  if (Style & TBS_NOTICKS)
    return;
  const int Top = thumbTop(W, S), Bottom = Top + thumbLength(W, S);
  auto tickAt = [&](int Pos, int Length) {
    const int C = centreOf(W, S, Pos);
    auto line = [&](int From, int To) {
      RECT R = orient(W, C, From, C + 1, To);
      FillRect(Dc, &R, GetSysColorBrush(COLOR_BTNTEXT));
    };
    if (!(Style & TBS_TOP) || (Style & TBS_BOTH))
      line(Bottom + 2, Bottom + 2 + Length);
    if ((Style & TBS_TOP) || (Style & TBS_BOTH))
      line(Top - 2 - Length, Top - 2);
  };
  tickAt(S.Min, 4);
  tickAt(S.Max, 4);
  for (DWORD T : S.Tics)
    tickAt(static_cast<int>(T), 3);
}

// Drawn from back to front: the thumb has to come after the channel and the selection because it
// covers part of them.
void paint(HWND W, HDC Dc) {
  auto S = states().get(W);
  RECT Client = clientRect(W);
  FillRect(Dc, &Client, parentBackground(W, Dc));
  RECT Channel = channelRect(W, *S);
  // BF_ADJUST shrinks Channel to the inside of its border, so the two fills that follow leave the
  // edge intact.
  DrawEdge(Dc, &Channel, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(Dc, &Channel, GetSysColorBrush(COLOR_WINDOW));
  // Equal ends mean no selection, which is the state TBM_CLEARSEL leaves.
  if ((styleOf(W) & TBS_ENABLESELRANGE) && S->SelEnd > S->SelStart) {
    const int From = centreOf(W, *S, S->SelStart), To = centreOf(W, *S, S->SelEnd);
    RECT Sel = vertical(W) ? RECT{Channel.left, From, Channel.right, To + 1}
                           : RECT{From, Channel.top, To + 1, Channel.bottom};
    FillRect(Dc, &Sel, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  paintTicks(W, *S, Dc);
  if (!(styleOf(W) & TBS_NOTHUMB)) {
    RECT Thumb = thumbRect(W, *S);
    FillRect(Dc, &Thumb, GetSysColorBrush(S->Dragging == Drag::Thumb ? COLOR_3DLIGHT : COLOR_BTNFACE));
    DrawEdge(Dc, &Thumb, EDGE_RAISED, BF_RECT);
  }
  if (S->Focused) {
    RECT Focus = Client;
    DrawFocusRect(Dc, &Focus);
  }
}

// Shared by the range and the selection messages, so a selection outside the range is clamped as
// soon as it is set. Wp of those messages decides only about the repaint.
LRESULT setRangePart(HWND W, WPARAM Redraw, const std::function<void(TrackbarState &)> &Change) {
  auto S = states().get(W);
  Change(*S);
  rangeChanged(W, *S);
  if (Redraw)
    InvalidateRect(W, nullptr, FALSE);
  return 0;
}

} // namespace

LRESULT CALLBACK trackbarProc(HWND W, UINT Message, WPARAM Wp, LPARAM L) {
  switch (Message) {
  case WM_CREATE: {
    auto S = states().get(W);
    // Gives the default range its automatic ticks; without this they would be absent until the
    // program first changed the range or the frequency.
    rangeChanged(W, *S);
    return 0;
  }
  case WM_NCDESTROY:
    states().drop(W);
    return DefWindowProc(W, Message, Wp, L);
  case WM_GETDLGCODE:
    // Without this a dialog would use the arrow keys to move the focus between controls.
    return DLGC_WANTARROWS;
  case TBM_GETPOS:
    return states().get(W)->Pos;
  case TBM_GETRANGEMIN:
    return states().get(W)->Min;
  case TBM_GETRANGEMAX:
    return states().get(W)->Max;
  case TBM_SETPOS:
    moveTo(W, static_cast<int>(L));
    return 0;
  case TBM_SETRANGE:
    return setRangePart(W, Wp, [&](TrackbarState &S) {
      // Each half is a signed 16-bit number: a low word of 0xFFF6 is -10. Wider ranges need
      // TBM_SETRANGEMIN and TBM_SETRANGEMAX.
      S.Min = static_cast<short>(LOWORD(L));
      S.Max = static_cast<short>(HIWORD(L));
    });
  case TBM_SETRANGEMIN:
    return setRangePart(W, Wp, [&](TrackbarState &S) { S.Min = static_cast<int>(L); });
  case TBM_SETRANGEMAX:
    return setRangePart(W, Wp, [&](TrackbarState &S) { S.Max = static_cast<int>(L); });
  case TBM_SETPAGESIZE: {
    auto S = states().get(W);
    const int Old = S->Page;
    S->Page = static_cast<int>(L);
    S->PageSet = true;
    return Old;
  }
  case TBM_GETPAGESIZE:
    return states().get(W)->Page;
  case TBM_SETLINESIZE: {
    auto S = states().get(W);
    const int Old = S->Line;
    S->Line = static_cast<int>(L);
    return Old;
  }
  case TBM_GETLINESIZE:
    return states().get(W)->Line;
  case TBM_SETTIC: {
    auto S = states().get(W);
    const int Pos = static_cast<int>(L);
    if (Pos < S->Min || Pos > S->Max)
      return FALSE;
    if (Pos > S->Min && Pos < S->Max) {
      // Compared as int to match the ascending order of positions; as DWORD, negative ticks would
      // sort after the positive ones. A tick already present is not added twice, and one at either
      // end succeeds without being stored.
      const auto At = std::lower_bound(S->Tics.begin(), S->Tics.end(), static_cast<DWORD>(Pos),
                                       [](DWORD A, DWORD B) { return static_cast<int>(A) < static_cast<int>(B); });
      if (At == S->Tics.end() || static_cast<int>(*At) != Pos)
        S->Tics.insert(At, static_cast<DWORD>(Pos));
    }
    InvalidateRect(W, nullptr, FALSE);
    return TRUE;
  }
  case TBM_SETTICFREQ: {
    auto S = states().get(W);
    S->TicFreq = static_cast<int>(Wp);
    autoTicks(W, *S);
    InvalidateRect(W, nullptr, FALSE);
    return 0;
  }
  case TBM_CLEARTICS:
    states().get(W)->Tics.clear();
    if (Wp)
      InvalidateRect(W, nullptr, FALSE);
    return 0;
  case TBM_GETNUMTICS:
    if (styleOf(W) & TBS_NOTICKS)
      return 0;
    return static_cast<LRESULT>(states().get(W)->Tics.size()) + 2;
  case TBM_GETTIC: {
    auto S = states().get(W);
    if (Wp >= S->Tics.size())
      return -1;
    return static_cast<int>(S->Tics[Wp]);
  }
  case TBM_GETPTICS: {
    auto S = states().get(W);
    // Points into the vector itself, so it holds only until the ticks next change.
    return S->Tics.empty() ? 0 : reinterpret_cast<LRESULT>(S->Tics.data());
  }
  case TBM_GETTICPOS: {
    auto S = states().get(W);
    if (Wp >= S->Tics.size())
      return -1;
    return centreOf(W, *S, static_cast<int>(S->Tics[Wp]));
  }
  case TBM_SETSEL:
    return setRangePart(W, Wp, [&](TrackbarState &S) {
      S.SelStart = static_cast<short>(LOWORD(L));
      S.SelEnd = static_cast<short>(HIWORD(L));
    });
  case TBM_SETSELSTART:
    return setRangePart(W, Wp, [&](TrackbarState &S) { S.SelStart = static_cast<int>(L); });
  case TBM_SETSELEND:
    return setRangePart(W, Wp, [&](TrackbarState &S) { S.SelEnd = static_cast<int>(L); });
  case TBM_GETSELSTART:
    return states().get(W)->SelStart;
  case TBM_GETSELEND:
    return states().get(W)->SelEnd;
  case TBM_CLEARSEL:
    return setRangePart(W, Wp, [](TrackbarState &S) { S.SelStart = S.SelEnd = S.Min; });
  case TBM_GETTHUMBRECT:
  case TBM_GETCHANNELRECT:
    if (L) {
      auto S = states().get(W);
      *reinterpret_cast<RECT *>(L) = Message == TBM_GETTHUMBRECT ? thumbRect(W, *S) : channelRect(W, *S);
    }
    return 0;
  case TBM_SETTHUMBLENGTH:
    // The length is stored as given; thumbLength limits it at each use, and TBM_GETTHUMBLENGTH
    // reports the limited value.
    if (styleOf(W) & TBS_FIXEDLENGTH) {
      states().get(W)->ThumbLength = static_cast<int>(Wp);
      InvalidateRect(W, nullptr, FALSE);
    }
    return 0;
  case TBM_GETTHUMBLENGTH: {
    auto S = states().get(W);
    return thumbLength(W, *S);
  }
  case WM_KEYDOWN: {
    const int Code = keyCode(Wp);
    if (Code < 0)
      return DefWindowProc(W, Message, Wp, L);
    step(W, Code);
    return 0;
  }
  case WM_KEYUP:
    if (keyCode(Wp) < 0)
      return DefWindowProc(W, Message, Wp, L);
    scroll(W, TB_ENDTRACK, 0);
    return 0;
  case WM_LBUTTONDOWN: {
    SetFocus(W);
    auto S = states().get(W);
    const POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
    const RECT Thumb = thumbRect(W, *S);
    SetCapture(W);
    if (PtInRect(&Thumb, P) && !(styleOf(W) & TBS_NOTHUMB)) {
      S->Dragging = Drag::Thumb;
      // Keeps the thumb from jumping under the pointer: pressed at 103 with its centre at 100 the
      // offset is -3, and later moves look up the pointer's pixel minus 3.
      S->DragOffset = centreOf(W, *S, S->Pos) - alongOf(W, L);
      InvalidateRect(W, nullptr, FALSE);
      return 0;
    }
    S->Dragging = Drag::Page;
    S->PageTarget = posAt(W, *S, alongOf(W, L));
    S->PageCode = S->PageTarget < S->Pos ? TB_PAGEUP : TB_PAGEDOWN;
    // The first page step comes at once and the timer supplies the rest. If the parent ends the
    // drag while handling this step, the timer started below stops itself on its first tick.
    pageTowardPointer(W);
    SetTimer(W, RepeatTimer, FirstRepeatMs, nullptr);
    return 0;
  }
  case WM_MOUSEMOVE: {
    auto S = states().get(W);
    if (S->Dragging == Drag::Page) {
      // Only the target moves here; the next timer tick does the stepping, so the pointer's speed
      // does not change the paging rate.
      S->PageTarget = posAt(W, *S, alongOf(W, L));
    } else if (S->Dragging == Drag::Thumb) {
      if (moveTo(W, posAt(W, *S, alongOf(W, L) + S->DragOffset)))
        scroll(W, TB_THUMBTRACK, S->Pos);
    }
    return 0;
  }
  case WM_TIMER:
    if (Wp != RepeatTimer)
      return DefWindowProc(W, Message, Wp, L);
    if (states().get(W)->Dragging == Drag::Page) {
      pageTowardPointer(W);
      SetTimer(W, RepeatTimer, RepeatMs, nullptr);
    } else {
      KillTimer(W, RepeatTimer);
    }
    return 0;
  case WM_LBUTTONUP:
    endDrag(W);
    return 0;
  case WM_CAPTURECHANGED:
  case WM_CANCELMODE:
    // For WM_CAPTURECHANGED L is the window gaining the capture, so taking it again ourselves does
    // not end the drag. WM_CANCELMODE has L zero and does end it.
    if (reinterpret_cast<HWND>(L) != W)
      endDrag(W);
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    states().get(W)->Focused = Message == WM_SETFOCUS;
    InvalidateRect(W, nullptr, FALSE);
    return 0;
  case WM_SIZE:
  case WM_ENABLE:
    InvalidateRect(W, nullptr, FALSE);
    return 0;
  case WM_SETFONT:
  case WM_GETFONT:
    return fontMessage(W, Message, Wp, L, states().get(W)->Font);
  case WM_ERASEBKGND:
    // paint fills the whole client area, so erasing first would only add flicker.
    return 1;
  case WM_PAINT:
    return paintWhole(W, paint);
  default:
    return DefWindowProc(W, Message, Wp, L);
  }
}

} // namespace tavisk::comctl
