// "SysDateTimePick32". The shown time is always a valid date inside the
// range; keys edit one field at a time (arrows step it, digits type it)
// and every change the user makes is told with DTN_DATETIMECHANGE.
#include "platform/comctl/internal/bar_support.h"
#include "platform/comctl/internal/date_time_format.h"
#include "platform/kernel/kernel.h"

#include <string>
#include <vector>

namespace tavisk::comctl {

namespace {

// Runs the date-time picker: dateTimeProc turns window messages into edits of one DateTimeState
// per window. The format picture is parsed into Fields, and painting, hit testing and the window
// text are all derived from Fields and Time. Edits of a field by key or mouse go through userSets,
// which clamps to the range, refreshes the weekday and tells the parent. Changes a program makes
// go through setTime and setRange, which repaint without notifying.
constexpr int ButtonWidth = 16;
constexpr int CheckWidth = 18; // the DTS_SHOWNONE box and its gap

struct DateTimeState {
  SYSTEMTIME Time{};
  // Turning this off keeps Time, so checking the box again brings the earlier time back.
  bool Checked = true; // DTS_SHOWNONE: a time is chosen
  DWORD RangeFlags = 0;
  // A limit counts only while its bit in RangeFlags is set; otherwise its content is ignored.
  SYSTEMTIME RangeMin{}, RangeMax{};
  std::string Picture; // the program's own format; empty: the style's
  std::vector<DateField> Fields;
  int Selected = -1; // index into Fields of the field the keys edit
  // The number being typed and how many digits it has so far. Moving to another field, stepping or
  // a change of focus sets both to zero.
  int Typed = 0, TypedDigits = 0;
  bool Focused = false;
  HFONT Font = nullptr;
};

ControlStates<DateTimeState> &states() {
  static auto *S = new ControlStates<DateTimeState>; // never destroyed
  return *S;
}

// The order and the full comparisons matter because the style bits overlap. DTS_TIMEFORMAT
// (0x0009) contains DTS_UPDOWN (0x0001), so a plain bit test would take a date picker with arrows
// for a time picker. DTS_SHORTDATECENTURYFORMAT (0x000C) contains DTS_LONGDATEFORMAT (0x0004) and
// so must be tested before it.
const char *stylePicture(DWORD Style) {
  if ((Style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
    return "h:mm:ss tt";
  if ((Style & DTS_SHORTDATECENTURYFORMAT) == DTS_SHORTDATECENTURYFORMAT)
    return "M/d/yyyy";
  if (Style & DTS_LONGDATEFORMAT)
    return "dddd, MMMM d, yyyy";
  return "M/d/yyyy";
}

// Null or empty text returns to the style's picture. Selected indexes Fields, so it is found anew
// after parsing: the first editable field, or -1 when there is none.
void setPicture(HWND W, DateTimeState &S, const char *Picture) {
  S.Picture = Picture ? Picture : "";
  S.Fields = parseDateFormat(S.Picture.empty() ? stylePicture(styleOf(W)) : S.Picture);
  S.Selected = -1;
  for (size_t I = 0; I < S.Fields.size() && S.Selected < 0; ++I)
    if (editable(S.Fields[I].Kind))
      S.Selected = static_cast<int>(I);
  S.Typed = S.TypedDigits = 0;
}

// Both limits are themselves inside the range.
bool inRange(const DateTimeState &S, const SYSTEMTIME &T) {
  if ((S.RangeFlags & GDTR_MIN) && compareTimes(T, S.RangeMin) < 0)
    return false;
  if ((S.RangeFlags & GDTR_MAX) && compareTimes(T, S.RangeMax) > 0)
    return false;
  return true;
}

SYSTEMTIME clampToRange(const DateTimeState &S, SYSTEMTIME T) {
  if ((S.RangeFlags & GDTR_MIN) && compareTimes(T, S.RangeMin) < 0)
    T = S.RangeMin;
  if ((S.RangeFlags & GDTR_MAX) && compareTimes(T, S.RangeMax) > 0)
    T = S.RangeMax;
  return T;
}

// The weekday follows from the date, so it is worked out again after a change instead of trusting
// the one a program passed or the one left from the old date.
void normalise(SYSTEMTIME &T) { T.wDayOfWeek = static_cast<WORD>(dayOfWeek(T.wYear, T.wMonth, T.wDay)); }

void notifyChange(HWND W, const DateTimeState &S) {
  NMDATETIMECHANGE Change{};
  Change.dwFlags = S.Checked ? GDT_VALID : GDT_NONE;
  Change.st = S.Time;
  sendNotify(W, DTN_DATETIMECHANGE, &Change.nmhdr);
}

// The user's edit of the selected field: kept inside the range, told to the
// parent when it changed something.
void userSets(HWND W, SYSTEMTIME Next) {
  auto S = states().get(W);
  Next = clampToRange(*S, Next);
  normalise(Next);
  InvalidateRect(W, nullptr, FALSE);
  // An edit that the range pushed back to the time already shown sends no notification.
  if (compareTimes(Next, S->Time) == 0)
    return;
  S->Time = Next;
  notifyChange(W, *S);
}

// Literal stands in when nothing is selected, which keeps callers from indexing Fields with -1.
FieldKind selectedKind(const DateTimeState &S) {
  return S.Selected >= 0 ? S.Fields[S.Selected].Kind : FieldKind::Literal;
}

// Steps the selected field by Delta, round within the field's values.
void stepField(HWND W, int Delta) {
  auto S = states().get(W);
  const FieldKind Kind = selectedKind(*S);
  if (!editable(Kind) || !S->Checked)
    return;
  S->Typed = S->TypedDigits = 0;
  SYSTEMTIME Next = S->Time;
  // The highest value is asked for with the current time, since it can depend on the rest of the
  // date.
  const int Low = fieldMin(Kind), High = fieldMax(Kind, Next), Span = High - Low + 1;
  int Value = fieldValue(Kind, Next) - Low + Delta;
  // Years stop at their ends; other fields wrap. The second modulo is there because % keeps the
  // sign: in a field from 1 to 12, stepping down from 1 gives -1, then 11 after adding the span,
  // and so 12. Stepping up from 12 gives 12, then 0, and so 1.
  Value = Kind == FieldKind::Year ? std::clamp(Value, 0, Span - 1) : ((Value % Span) + Span) % Span;
  setField(Kind, Next, Value + Low);
  userSets(W, Next);
}

// Home and End set the lowest and highest value of the field; userSets may still pull the result
// back into the range.
void setFieldTo(HWND W, bool Highest) {
  auto S = states().get(W);
  const FieldKind Kind = selectedKind(*S);
  if (!editable(Kind) || !S->Checked)
    return;
  SYSTEMTIME Next = S->Time;
  setField(Kind, Next, Highest ? fieldMax(Kind, Next) : fieldMin(Kind));
  userSets(W, Next);
}

void moveSelection(HWND W, int Direction) {
  auto S = states().get(W);
  S->Typed = S->TypedDigits = 0;
  // Literals are passed over. When no editable field lies in that direction the selection stays
  // where it is, so it does not wrap.
  for (int I = S->Selected + Direction; I >= 0 && I < static_cast<int>(S->Fields.size()); I += Direction)
    if (editable(S->Fields[I].Kind)) {
      S->Selected = I;
      break;
    }
  InvalidateRect(W, nullptr, FALSE);
}

// How many digits fill the field. Zero for AmPm makes typeDigit ignore digits there; the letters a
// and p set that field instead, in WM_CHAR.
int digitsOf(const DateField &Field) {
  if (Field.Kind == FieldKind::Year)
    return Field.Letters <= 2 ? 2 : 4;
  return Field.Kind == FieldKind::AmPm ? 0 : 2;
}

// A digit typed into the selected field. The field takes the number as soon
// as it is a valid value; a digit that would make it too large starts a new
// number; a field full of digits passes on to the next.
void typeDigit(HWND W, int Digit) {
  auto S = states().get(W);
  const FieldKind Kind = selectedKind(*S);
  if (!editable(Kind) || !S->Checked)
    return;
  const int Width = digitsOf(S->Fields[S->Selected]);
  if (!Width)
    return;
  SYSTEMTIME Next = S->Time;
  int Value = S->Typed * 10 + Digit;
  int Count = S->TypedDigits + 1;
  // Day is measured against 31 whatever the month, so a 3 still waits for a second digit. Measured
  // against 28, it would count as complete at once.
  const int High = Kind == FieldKind::Day ? 31 : fieldMax(Kind, Next);
  // With a top of 12, typing 1 and then 5 makes 15, so the number starts over as 5.
  if (Kind != FieldKind::Year && Value > High) {
    Value = Digit;
    Count = 1;
  }
  S->Typed = Value;
  S->TypedDigits = Count;
  // A field is also full when no further digit could fit. With a top of 12, a 5 is complete at
  // once because 50 is too large, while a 1 waits because 10 still fits.
  const bool Full = Count >= Width || (Kind != FieldKind::Year && Value * 10 > High);
  // A year is applied only once complete, as its first digits would be a very different year.
  // Two-digit years below 30 belong to 2000 and the rest to 1900: 29 gives 2029 and 30 gives 1930.
  if (Kind == FieldKind::Year) {
    if (!Full)
      return;
    if (S->Fields[S->Selected].Letters <= 2)
      Value += Value < 30 ? 2000 : 1900;
  }
  // A value below the minimum is not applied but stays in Typed. In a field starting at 1, a 0
  // changes nothing and a following 5 sets 5.
  if (Value >= fieldMin(Kind) && Value <= std::max(High, fieldMax(Kind, Next))) {
    setField(Kind, Next, Value);
    // userSets notifies the parent, so the state is let go before the call and fetched again after
    // it.
    S.reset();
    userSets(W, Next);
    S = states().get(W);
  }
  if (Full) {
    S->Typed = S->TypedDigits = 0;
    moveSelection(W, +1);
  }
}

std::string shownText(HWND W) {
  auto S = states().get(W);
  return formatDate(S->Fields, S->Time);
}

// Two pixels are left for the edge, then room for the check box and the button. In a client area
// 100 wide the text ends at 100 - 2 - 16 = 82, the same x from which click counts a press as the
// button's.
RECT textArea(HWND W) {
  RECT R = clientRect(W);
  InflateRect(&R, -2, -2);
  if (styleOf(W) & DTS_SHOWNONE)
    R.left += CheckWidth;
  R.right -= ButtonWidth;
  return R;
}

// Each field's span of pixels, from the left of the text.
std::vector<std::pair<int, int>> fieldSpans(HWND W, HDC Dc, const DateTimeState &S) {
  // Literals get a span too, so Spans and Fields share their indexes. Widths are measured with the
  // font selected in Dc, so the caller must select the control's font first or clicks would not
  // match what is drawn.
  std::vector<std::pair<int, int>> Spans;
  int X = 0;
  for (const DateField &F : S.Fields) {
    const std::string Text = fieldText(F, S.Time);
    SIZE Size{};
    GetTextExtentPoint32(Dc, Text.c_str(), static_cast<int>(Text.size()), &Size);
    Spans.emplace_back(X, X + Size.cx);
    X += Size.cx;
  }
  return Spans;
}

void paint(HWND W, HDC Dc) {
  auto S = states().get(W);
  RECT C = clientRect(W);
  // BF_ADJUST shrinks C to the inside of the edge; the background, check box and button are placed
  // from that.
  DrawEdge(Dc, &C, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  const bool Enabled = IsWindowEnabled(W);
  FillRect(Dc, &C, GetSysColorBrush(Enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  HGDIOBJ OldFont = SelectObject(Dc, controlFont(S->Font));
  SetBkMode(Dc, TRANSPARENT);
  if (styleOf(W) & DTS_SHOWNONE) {
    RECT Box{C.left + 2, (C.top + C.bottom - 13) / 2, C.left + 15, (C.top + C.bottom - 13) / 2 + 13};
    DrawFrameControl(Dc, &Box, DFC_BUTTON, DFCS_BUTTONCHECK | (S->Checked ? DFCS_CHECKED : 0));
  }
  const RECT Area = textArea(W);
  const auto Spans = fieldSpans(W, Dc, *S);
  TEXTMETRIC Metrics{};
  GetTextMetrics(Dc, &Metrics);
  const int Y = (Area.top + Area.bottom - Metrics.tmHeight) / 2;
  for (size_t I = 0; I < S->Fields.size(); ++I) {
    const std::string Text = fieldText(S->Fields[I], S->Time);
    // The highlight marks where keys will go, so it is not drawn without focus or while the box is
    // unchecked.
    const bool Selected = S->Focused && static_cast<int>(I) == S->Selected && S->Checked;
    RECT Cell{Area.left + Spans[I].first, Y, Area.left + Spans[I].second, Y + Metrics.tmHeight};
    if (Selected)
      FillRect(Dc, &Cell, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(Dc, GetSysColor(!Enabled || !S->Checked ? COLOR_GRAYTEXT
                                 : Selected                ? COLOR_HIGHLIGHTTEXT
                                                           : COLOR_WINDOWTEXT));
    TextOut(Dc, Cell.left, Cell.top, Text.c_str(), static_cast<int>(Text.size()));
  }
  RECT Button{C.right - ButtonWidth, C.top, C.right, C.bottom};
  if (styleOf(W) & DTS_UPDOWN) {
    RECT Up = Button, Down = Button;
    Up.bottom = Down.top = (C.top + C.bottom) / 2;
    DrawFrameControl(Dc, &Up, DFC_SCROLL, DFCS_SCROLLUP);
    DrawFrameControl(Dc, &Down, DFC_SCROLL, DFCS_SCROLLDOWN);
  } else {
    DrawFrameControl(Dc, &Button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
  }
  SelectObject(Dc, OldFont);
}

void click(HWND W, POINT P) {
  const RECT C = clientRect(W);
  if (P.x >= C.right - ButtonWidth - 2) {
    if (styleOf(W) & DTS_UPDOWN)
      stepField(W, P.y < C.bottom / 2 ? +1 : -1);
    return; // no calendar drops down
  }
  auto S = states().get(W);
  // The box responds over the full height and from the left edge, not just on its drawn square.
  if ((styleOf(W) & DTS_SHOWNONE) && P.x < CheckWidth) {
    S->Checked = !S->Checked;
    InvalidateRect(W, nullptr, FALSE);
    notifyChange(W, *S);
    return;
  }
  // There is no paint DC during a click, so one is borrowed and given the same font as paint uses.
  // The old font goes back before the DC is released.
  HDC Dc = GetDC(W);
  HGDIOBJ OldFont = SelectObject(Dc, controlFont(S->Font));
  const auto Spans = fieldSpans(W, Dc, *S);
  SelectObject(Dc, OldFont);
  ReleaseDC(W, Dc);
  const int X = P.x - textArea(W).left;
  // The gap of a literal selects nothing, and the earlier selection stays.
  for (size_t I = 0; I < Spans.size(); ++I)
    if (editable(S->Fields[I].Kind) && X >= Spans[I].first && X < Spans[I].second) {
      S->Selected = static_cast<int>(I);
      S->Typed = S->TypedDigits = 0;
    }
  InvalidateRect(W, nullptr, FALSE);
}

LRESULT setTime(HWND W, WPARAM Flag, const SYSTEMTIME *Given) {
  auto S = states().get(W);
  if (Flag == GDT_NONE) {
    // Without DTS_SHOWNONE there is no box to show "no time", so the request is refused.
    if (!(styleOf(W) & DTS_SHOWNONE))
      return FALSE;
    S->Checked = false;
    InvalidateRect(W, nullptr, FALSE);
    return TRUE;
  }
  // A time outside the range is refused here, whereas a user's edit is clamped.
  if (Flag != GDT_VALID || !Given || !validTime(*Given) || !inRange(*S, *Given))
    return FALSE;
  S->Time = *Given;
  normalise(S->Time);
  S->Checked = true;
  InvalidateRect(W, nullptr, FALSE);
  return TRUE;
}

// Limits[0] is the minimum and Limits[1] the maximum, read only when their flag is set. Everything
// is checked before the state changes, so a refused call leaves the old range. Flags of 0 remove
// the range, and Limits may then be null.
LRESULT setRange(HWND W, DWORD Flags, const SYSTEMTIME *Limits) {
  if (!Limits && Flags)
    return FALSE;
  if (((Flags & GDTR_MIN) && !validTime(Limits[0])) || ((Flags & GDTR_MAX) && !validTime(Limits[1])))
    return FALSE;
  if ((Flags & GDTR_MIN) && (Flags & GDTR_MAX) && compareTimes(Limits[0], Limits[1]) > 0)
    return FALSE;
  auto S = states().get(W);
  S->RangeFlags = Flags & (GDTR_MIN | GDTR_MAX);
  if (Flags & GDTR_MIN)
    S->RangeMin = Limits[0];
  if (Flags & GDTR_MAX)
    S->RangeMax = Limits[1];
  // The shown time must stay inside the new range. The parent gets no notification of this move.
  S->Time = clampToRange(*S, S->Time);
  normalise(S->Time);
  InvalidateRect(W, nullptr, FALSE);
  return TRUE;
}

} // namespace

// Handles the picker's messages. Messages from a program reach setTime, setRange and setPicture,
// keys and clicks reach the field functions, and painting is left to paint.
LRESULT CALLBACK dateTimeProc(HWND W, UINT Message, WPARAM Wp, LPARAM L) {
  switch (Message) {
  case WM_CREATE: {
    auto S = states().get(W);
    GetLocalTime(&S->Time);
    normalise(S->Time);
    S->Checked = true;
    setPicture(W, *S, nullptr);
    return 0;
  }
  case WM_NCDESTROY:
    states().drop(W);
    return DefWindowProc(W, Message, Wp, L);
  // Asks a dialog to leave arrows and characters to the picker rather than use them for moving
  // between controls.
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case DTM_GETSYSTEMTIME: {
    auto S = states().get(W);
    if (!L)
      return GDT_ERROR;
    *reinterpret_cast<SYSTEMTIME *>(L) = S->Time;
    // The time is written out even when the box is unchecked; the return value tells the caller
    // whether it counts.
    return S->Checked ? GDT_VALID : GDT_NONE;
  }
  case DTM_SETSYSTEMTIME:
    return setTime(W, Wp, reinterpret_cast<const SYSTEMTIME *>(L));
  case DTM_SETRANGE:
    return setRange(W, static_cast<DWORD>(Wp), reinterpret_cast<const SYSTEMTIME *>(L));
  case DTM_GETRANGE: {
    auto S = states().get(W);
    if (auto *Out = reinterpret_cast<SYSTEMTIME *>(L)) {
      // An inactive limit is reported as zeros. A null pointer is accepted and yields just the
      // flags.
      Out[0] = (S->RangeFlags & GDTR_MIN) ? S->RangeMin : SYSTEMTIME{};
      Out[1] = (S->RangeFlags & GDTR_MAX) ? S->RangeMax : SYSTEMTIME{};
    }
    return S->RangeFlags;
  }
  case DTM_SETFORMATA: {
    auto S = states().get(W);
    setPicture(W, *S, reinterpret_cast<const char *>(L));
    InvalidateRect(W, nullptr, FALSE);
    return TRUE;
  }
  case DTM_GETMONTHCAL:
    return 0;
  case WM_STYLECHANGED: {
    auto S = states().get(W);
    // A format set by the program outlives style changes; otherwise the picture is chosen again
    // from the new style.
    if (S->Picture.empty())
      setPicture(W, *S, nullptr);
    InvalidateRect(W, nullptr, FALSE);
    return 0;
  }
  case WM_GETTEXT:
    return copyText(shownText(W), Wp, L);
  case WM_GETTEXTLENGTH:
    return static_cast<LRESULT>(shownText(W).size());
  case WM_KEYDOWN:
    switch (Wp) {
    case VK_UP: stepField(W, +1); return 0;
    case VK_DOWN: stepField(W, -1); return 0;
    case VK_LEFT: moveSelection(W, -1); return 0;
    case VK_RIGHT: moveSelection(W, +1); return 0;
    case VK_HOME: setFieldTo(W, false); return 0;
    case VK_END: setFieldTo(W, true); return 0;
    default: return DefWindowProc(W, Message, Wp, L);
    }
  case WM_CHAR: {
    auto S = states().get(W);
    if (Wp >= '0' && Wp <= '9') {
      S.reset();
      typeDigit(W, static_cast<int>(Wp - '0'));
    } else if (Wp == ' ' && (styleOf(W) & DTS_SHOWNONE)) {
      S->Checked = !S->Checked;
      InvalidateRect(W, nullptr, FALSE);
      // Sent directly because the time itself has not changed, and userSets would stay silent.
      notifyChange(W, *S);
    } else if (selectedKind(*S) == FieldKind::AmPm && (Wp == 'a' || Wp == 'A' || Wp == 'p' || Wp == 'P')) {
      SYSTEMTIME Next = S->Time;
      setField(FieldKind::AmPm, Next, (Wp == 'p' || Wp == 'P') ? 1 : 0);
      S.reset();
      userSets(W, Next);
    }
    return 0;
  }
  case WM_LBUTTONDOWN:
    SetFocus(W);
    click(W, POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)});
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS: {
    auto S = states().get(W);
    S->Focused = Message == WM_SETFOCUS;
    // A half-typed number does not survive losing or regaining focus.
    S->Typed = S->TypedDigits = 0;
    InvalidateRect(W, nullptr, FALSE);
    sendNotify(W, Message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
    return 0;
  }
  case WM_SETFONT:
  case WM_GETFONT:
    return fontMessage(W, Message, Wp, L, states().get(W)->Font);
  case WM_ENABLE:
  case WM_SIZE:
    InvalidateRect(W, nullptr, FALSE);
    return 0;
  case WM_ERASEBKGND:
    // Nothing is erased beforehand, since paint fills the inside itself; this avoids flicker.
    return 1;
  case WM_PAINT:
    return paintWhole(W, paint);
  default:
    return DefWindowProc(W, Message, Wp, L);
  }
}

} // namespace tavisk::comctl
