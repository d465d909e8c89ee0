// "msctls_updown32". Each step asks the parent first (UDN_DELTAPOS, which
// may refuse or change the delta), then moves, writes the buddy's text and
// reports WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION;
// letting go reports SB_ENDSCROLL.
#include "platform/comctl/internal/bar_support.h"
#include "platform/kernel/kernel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::comctl {

namespace {

constexpr UINT_PTR RepeatTimer = 1;
constexpr UINT FirstRepeatMs = 500, RepeatMs = 100;
// Window properties on the buddy: the first holds the up-down control, the second the window
// procedure that buddyProc replaced. The second also marks the buddy as subclassed.
constexpr char BuddyProp[] = "TaviskUpDown";
constexpr char BuddyProcProp[] = "TaviskUpDownProc";

struct UpDownState {
  // As the program gives them: Lower may be above Upper, and then the up
  // arrow lowers the number.
  int Lower = 100, Upper = 0, Pos = 0;
  int Base = 10;
  // Pairs of seconds held and increment: steps of 1 at first, 5 after two seconds, 20 after five.
  std::vector<UDACCEL> Accel{{0, 1}, {2, 5}, {5, 20}};
  HWND Buddy = nullptr;
  int Held = 0; // +1 the up arrow, -1 the down arrow, 0 none
  // Tick count at the press; means something only while Held is not 0.
  DWORD HeldSince = 0;
};

ControlStates<UpDownState> &states() {
  static auto *S = new ControlStates<UpDownState>; // never destroyed
  return *S;
}

// Clamping and wrapping need ordered bounds, whichever way round the program gave them.
int low(const UpDownState &S) { return std::min(S.Lower, S.Upper); }
int high(const UpDownState &S) { return std::max(S.Lower, S.Upper); }
int clampPos(const UpDownState &S, int Pos) { return std::clamp(Pos, low(S), high(S)); }

bool buddyInt(HWND W) { return (styleOf(W) & UDS_SETBUDDYINT) != 0; }

// Base 16 gives at least four digits: 255 becomes 0x00FF. Decimal text is grouped unless
// UDS_NOTHOUSANDS is set: -1234567 becomes -1,234,567. parseBuddy has to go on accepting what this
// writes.
std::string formatPos(HWND W, const UpDownState &S) {
  char Text[32];
  if (S.Base == 16) {
    snprintf(Text, sizeof Text, "0x%04X", static_cast<unsigned>(S.Pos));
    return Text;
  }
  snprintf(Text, sizeof Text, "%d", S.Pos);
  if (styleOf(W) & UDS_NOTHOUSANDS)
    return Text;
  // A separator before every group of three digits, counted from the right.
  const char *Digits = Text[0] == '-' ? Text + 1 : Text;
  const size_t Count = strlen(Digits);
  std::string Out = Digits == Text ? "" : "-";
  for (size_t I = 0; I < Count; ++I) {
    if (I > 0 && (Count - I) % 3 == 0)
      Out.push_back(',');
    Out.push_back(Digits[I]);
  }
  return Out;
}

// The buddy's text as a number, as this control writes it (separators and a
// hexadecimal prefix allowed); nothing when it is not one.
std::optional<int> parseBuddy(HWND Buddy, int Base) {
  char Text[64];
  GetWindowText(Buddy, Text, sizeof Text);
  std::string Digits;
  for (const char *C = Text; *C; ++C)
    if (*C != ',' && *C != ' ')
      Digits += *C;
  // strtol would report 0 for empty text with nothing left over, so an empty buddy has to be
  // caught here.
  if (Digits.empty())
    return std::nullopt;
  char *End = nullptr;
  const long Value = std::strtol(Digits.c_str(), &End, Base);
  // Text left after the number makes it invalid: "12a" fails, and so does "0x10" in base 10. In
  // base 16 strtol takes the 0x prefix itself.
  if (*End || Value < INT32_MIN || Value > INT32_MAX)
    return std::nullopt;
  return static_cast<int>(Value);
}

void writeBuddy(HWND W) {
  auto S = states().get(W);
  if (S->Buddy && buddyInt(W))
    SetWindowText(S->Buddy, formatPos(W, *S).c_str());
}

// Takes the buddy's number as the position when it holds one; false when
// the text is not a number.
bool readBuddy(HWND W) {
  auto S = states().get(W);
  if (!S->Buddy || !buddyInt(W))
    return true;
  const std::optional<int> Value = parseBuddy(S->Buddy, S->Base);
  if (!Value)
    return false;
  S->Pos = clampPos(*S, *Value);
  return true;
}

// The position goes out with either code, cut to 16 bits; a parent with a wider range has to ask
// with UDM_GETPOS32.
void scroll(HWND W, int Code) {
  auto S = states().get(W);
  if (HWND Parent = GetParent(W))
    SendMessage(Parent, (styleOf(W) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                MAKEWPARAM(Code, static_cast<WORD>(S->Pos)), reinterpret_cast<LPARAM>(W));
}

// The increment for an arrow held this long.
int increment(const UpDownState &S, DWORD HeldMs) {
  int Inc = 1;
  for (const UDACCEL &A : S.Accel)
    if (HeldMs >= A.nSec * 1000u)
      Inc = static_cast<int>(A.nInc);
  return Inc;
}

void step(HWND W, bool Up) {
  // Picks up what the user typed, so the step starts from the number on display and not from the
  // last one stored.
  readBuddy(W);
  auto S = states().get(W);
  // Steps from the keyboard leave Held at 0, count as held for no time and so do not accelerate.
  int Delta = increment(*S, S->Held ? GetTickCount() - S->HeldSince : 0);
  if (!Up)
    Delta = -Delta;
  // With the default range, Lower 100 and Upper 0, the up arrow moves toward Upper and so
  // subtracts.
  if (S->Lower > S->Upper)
    Delta = -Delta;
  NMUPDOWN Change{};
  Change.iPos = S->Pos;
  Change.iDelta = Delta;
  if (sendNotify(W, UDN_DELTAPOS, &Change.hdr))
    return; // the parent refused the step
  // Read back from Change because the parent may have altered the delta; added in 64 bits so that
  // a large one cannot overflow.
  long long Next = static_cast<long long>(S->Pos) + Change.iDelta;
  // Wrapping jumps to the other end and drops the excess: in 0 to 100, 98 plus 5 gives 0, not 2.
  if (Next > high(*S))
    Next = (styleOf(W) & UDS_WRAP) ? low(*S) : high(*S);
  else if (Next < low(*S))
    Next = (styleOf(W) & UDS_WRAP) ? high(*S) : low(*S);
  if (Next != S->Pos) {
    S->Pos = static_cast<int>(Next);
    writeBuddy(W);
  }
  // Sent even if the position stayed at a limit; only a refusal by the parent suppresses it.
  scroll(W, SB_THUMBPOSITION);
}

// Stands in for the buddy's own procedure under UDS_ARROWKEYS. The up and down keys drive the
// control and go no further, so an edit field does not act on them too; other messages pass on to
// the old procedure.
LRESULT CALLBACK buddyProc(HWND Buddy, UINT Message, WPARAM Wp, LPARAM L) {
  HWND UpDown = static_cast<HWND>(GetProp(Buddy, BuddyProp));
  WNDPROC Old = reinterpret_cast<WNDPROC>(GetProp(Buddy, BuddyProcProp));
  // True for messages that arrive between the two SetProp calls in setBuddy, when the old
  // procedure is not recorded yet.
  if (!Old)
    return DefWindowProc(Buddy, Message, Wp, L);
  if (UpDown && (Wp == VK_UP || Wp == VK_DOWN)) {
    if (Message == WM_KEYDOWN) {
      step(UpDown, Wp == VK_UP);
      return 0;
    }
    if (Message == WM_KEYUP) {
      scroll(UpDown, SB_ENDSCROLL);
      return 0;
    }
  }
  // Adds the arrows to the buddy's own answer, so it keeps the other keys it asks a dialog for.
  if (Message == WM_GETDLGCODE)
    return CallWindowProc(Old, Buddy, Message, Wp, L) | DLGC_WANTARROWS;
  if (Message == WM_NCDESTROY) {
    // Last message the buddy gets: the old procedure and the properties are put right first, then
    // the message goes on through Old, which was read before they were removed.
    SetWindowLongPtr(Buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Old));
    RemoveProp(Buddy, BuddyProp);
    RemoveProp(Buddy, BuddyProcProp);
  }
  return CallWindowProc(Old, Buddy, Message, Wp, L);
}

// Undoes the subclassing of setBuddy. The buddy may already be destroyed, hence the IsWindow test;
// one that was never subclassed has no stored procedure and keeps its own.
void releaseBuddy(HWND Buddy) {
  if (!Buddy || !IsWindow(Buddy))
    return;
  if (WNDPROC Old = reinterpret_cast<WNDPROC>(GetProp(Buddy, BuddyProcProp)))
    SetWindowLongPtr(Buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Old));
  RemoveProp(Buddy, BuddyProp);
  RemoveProp(Buddy, BuddyProcProp);
}

RECT rectInParent(HWND Window) {
  RECT R{};
  GetWindowRect(Window, &R);
  // MoveWindow takes a child's place in its parent's client coordinates, while GetWindowRect gives
  // screen ones.
  MapWindowPoints(nullptr, GetParent(Window), reinterpret_cast<POINT *>(&R), 2);
  return R;
}

// UDS_ALIGNRIGHT / UDS_ALIGNLEFT: the arrows take the buddy's height and the
// edge of it they sit on; the buddy gives up their width.
void align(HWND W, HWND Buddy) {
  const DWORD Style = styleOf(W);
  if (!(Style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)))
    return;
  // Measured once before either window moves, since both new places derive from the buddy's
  // original rectangle. A buddy from 10 to 110 and arrows 16 wide, aligned right, end as 10 to 96
  // and 94 to 110, overlapping by 2.
  const RECT B = rectInParent(Buddy);
  const int Width = clientRect(W).right, Overlap = 2;
  const int Height = B.bottom - B.top, Take = std::max(0, Width - Overlap);
  if (Style & UDS_ALIGNRIGHT) {
    MoveWindow(Buddy, B.left, B.top, std::max(0, B.right - B.left - Take), Height, TRUE);
    MoveWindow(W, B.right - Width, B.top, Width, Height, TRUE);
  } else {
    MoveWindow(Buddy, B.left + Take, B.top, std::max(0, B.right - B.left - Take), Height, TRUE);
    MoveWindow(W, B.left, B.top, Width, Height, TRUE);
  }
}

HWND setBuddy(HWND W, HWND Buddy) {
  auto S = states().get(W);
  HWND Old = S->Buddy;
  // Setting the same buddy again must not run align a second time, which would shrink it further.
  if (Old == Buddy)
    return Old;
  releaseBuddy(Old);
  S->Buddy = Buddy;
  if (!Buddy)
    return Old;
  align(W, Buddy);
  // A buddy that already has a stored procedure is not subclassed again: buddyProc would be saved
  // as its own predecessor and call itself without end.
  if ((styleOf(W) & UDS_ARROWKEYS) && !GetProp(Buddy, BuddyProcProp)) {
    SetProp(Buddy, BuddyProp, W);
    const LONG_PTR Previous = SetWindowLongPtr(Buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buddyProc));
    SetProp(Buddy, BuddyProcProp, reinterpret_cast<HANDLE>(Previous));
  }
  return Old;
}

void release(HWND W) {
  auto S = states().get(W);
  if (!S->Held)
    return;
  // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED calls release again; the second call
  // then returns at once and SB_ENDSCROLL is sent only once.
  S->Held = 0;
  KillTimer(W, RepeatTimer);
  if (GetCapture() == W)
    ReleaseCapture();
  InvalidateRect(W, nullptr, FALSE);
  scroll(W, SB_ENDSCROLL);
}

void paint(HWND W, HDC Dc) {
  auto S = states().get(W);
  RECT C = clientRect(W);
  const bool Horizontal = styleOf(W) & UDS_HORZ;
  const UINT Disabled = IsWindowEnabled(W) ? 0 : DFCS_INACTIVE;
  RECT First = C, Second = C;
  if (Horizontal)
    First.right = Second.left = (C.left + C.right) / 2;
  else
    First.bottom = Second.top = (C.top + C.bottom) / 2;
  // First is the up arrow (vertical) or the left, lowering arrow.
  const bool FirstPushed = Horizontal ? S->Held < 0 : S->Held > 0;
  const bool SecondPushed = Horizontal ? S->Held > 0 : S->Held < 0;
  DrawFrameControl(Dc, &First, DFC_SCROLL,
                   (Horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLUP) | (FirstPushed ? DFCS_PUSHED : 0) | Disabled);
  DrawFrameControl(Dc, &Second, DFC_SCROLL,
                   (Horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN) | (SecondPushed ? DFCS_PUSHED : 0) | Disabled);
}

// The control made just before W under the same parent, while W is being
// made (and so on top of its siblings). A dialog made from a template puts
// each control it makes at the bottom, so there it is the last sibling;
// elsewhere new children stack on top, so it is the one right after W.
HWND previousSibling(HWND W, HWND Parent) {
  char Class[16] = "";
  GetClassName(Parent, Class, sizeof Class);
  // "#32770" is the window class of dialogs.
  const bool FromTemplate = std::string(Class) == "#32770";
  HWND Last = nullptr;
  bool Seen = false;
  // Walks from the top of the stacking order down. W itself is skipped, so in a dialog Last ends
  // as the lowest other child; null comes back when W has no such sibling.
  for (HWND C = GetWindow(Parent, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
    if (C == W) {
      Seen = true;
      continue;
    }
    if (Seen && !FromTemplate)
      return C;
    Last = C;
  }
  return FromTemplate ? Last : nullptr;
}

} // namespace

LRESULT CALLBACK upDownProc(HWND W, UINT Message, WPARAM Wp, LPARAM L) {
  switch (Message) {
  case WM_CREATE:
    if (styleOf(W) & UDS_AUTOBUDDY)
      setBuddy(W, previousSibling(W, reinterpret_cast<const CREATESTRUCT *>(L)->hwndParent));
    return 0;
  case WM_NCDESTROY:
    // The buddy has to get its own procedure back while the state still names it; after drop its
    // handle is gone and buddyProc would go on serving a dead control.
    releaseBuddy(states().get(W)->Buddy);
    states().drop(W);
    return DefWindowProc(W, Message, Wp, L);
  case UDM_SETRANGE: {
    auto S = states().get(W);
    // The low word is Upper and the high word Lower, each signed 16-bit, while UDM_SETRANGE32
    // takes Lower first.
    S->Upper = static_cast<short>(LOWORD(L));
    S->Lower = static_cast<short>(HIWORD(L));
    S->Pos = clampPos(*S, S->Pos);
    return 0;
  }
  case UDM_GETRANGE: {
    auto S = states().get(W);
    return MAKELONG(static_cast<WORD>(S->Upper), static_cast<WORD>(S->Lower));
  }
  case UDM_SETRANGE32: {
    auto S = states().get(W);
    S->Lower = static_cast<int>(Wp);
    S->Upper = static_cast<int>(L);
    S->Pos = clampPos(*S, S->Pos);
    return 0;
  }
  case UDM_GETRANGE32: {
    auto S = states().get(W);
    if (Wp)
      *reinterpret_cast<int *>(Wp) = S->Lower;
    if (L)
      *reinterpret_cast<int *>(L) = S->Upper;
    return 0;
  }
  case UDM_SETPOS:
  case UDM_SETPOS32: {
    auto S = states().get(W);
    const int Old = S->Pos;
    S->Pos = clampPos(*S, Message == UDM_SETPOS ? static_cast<short>(LOWORD(L)) : static_cast<int>(L));
    writeBuddy(W);
    // The 16-bit form returns the old position as an unsigned word, -1 as 65535, to keep the high
    // word clear.
    return Message == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(Old)) : Old;
  }
  case UDM_GETPOS: {
    const bool Ok = readBuddy(W);
    // A high word of 1 says that the buddy's text was not a number; the low word is then the last
    // good position.
    return MAKELONG(static_cast<WORD>(states().get(W)->Pos), Ok ? 0 : 1);
  }
  case UDM_GETPOS32: {
    const bool Ok = readBuddy(W);
    if (L)
      *reinterpret_cast<BOOL *>(L) = Ok ? FALSE : TRUE;
    return states().get(W)->Pos;
  }
  case UDM_SETBUDDY:
    return reinterpret_cast<LRESULT>(setBuddy(W, reinterpret_cast<HWND>(Wp)));
  case UDM_GETBUDDY:
    return reinterpret_cast<LRESULT>(states().get(W)->Buddy);
  case UDM_SETBASE: {
    // 0 is never a valid base, so returning it tells the caller that the request was rejected.
    if (Wp != 10 && Wp != 16)
      return 0;
    auto S = states().get(W);
    const int Old = S->Base;
    S->Base = static_cast<int>(Wp);
    writeBuddy(W);
    return Old;
  }
  case UDM_GETBASE:
    return states().get(W)->Base;
  case UDM_SETACCEL: {
    if (!Wp || !L)
      return FALSE;
    const auto *Given = reinterpret_cast<const UDACCEL *>(L);
    states().get(W)->Accel.assign(Given, Given + Wp);
    return TRUE;
  }
  case UDM_GETACCEL: {
    auto S = states().get(W);
    if (Wp && L) {
      auto *Out = reinterpret_cast<UDACCEL *>(L);
      const size_t N = std::min<size_t>(Wp, S->Accel.size());
      std::copy_n(S->Accel.begin(), N, Out);
    }
    // The full count comes back even if fewer entries were copied, so a caller can ask with Wp 0
    // and size its array from the answer.
    return static_cast<LRESULT>(S->Accel.size());
  }
  case WM_LBUTTONDOWN: {
    auto S = states().get(W);
    if (S->Held)
      return 0;
    const RECT C = clientRect(W);
    const bool Up = (styleOf(W) & UDS_HORZ) ? GET_X_LPARAM(L) >= C.right / 2 : GET_Y_LPARAM(L) < C.bottom / 2;
    if (S->Buddy)
      SetFocus(S->Buddy);
    SetCapture(W);
    // Held and HeldSince are set before step, which reads them to choose the increment. The timer
    // starts after it; if the parent's handling ends the hold, the first tick finds Held at 0 and
    // stops the timer.
    S->Held = Up ? 1 : -1;
    S->HeldSince = GetTickCount();
    InvalidateRect(W, nullptr, FALSE);
    step(W, Up);
    SetTimer(W, RepeatTimer, FirstRepeatMs, nullptr);
    return 0;
  }
  case WM_TIMER: {
    if (Wp != RepeatTimer)
      return DefWindowProc(W, Message, Wp, L);
    auto S = states().get(W);
    if (!S->Held) {
      KillTimer(W, RepeatTimer);
      return 0;
    }
    step(W, S->Held > 0);
    // Restarts the timer under the same id, turning the first delay of 500 ms into repeats of 100
    // ms.
    SetTimer(W, RepeatTimer, RepeatMs, nullptr);
    return 0;
  }
  case WM_LBUTTONUP:
    release(W);
    return 0;
  case WM_CAPTURECHANGED:
  case WM_CANCELMODE:
    // L names the window gaining the capture, or is zero for WM_CANCELMODE; only a loss to
    // something other than this control ends the hold.
    if (reinterpret_cast<HWND>(L) != W)
      release(W);
    return 0;
  case WM_KEYDOWN:
    // Serves the case where the control itself has the focus; when the buddy has it, buddyProc
    // does the same.
    if ((styleOf(W) & UDS_ARROWKEYS) && (Wp == VK_UP || Wp == VK_DOWN)) {
      step(W, Wp == VK_UP);
      return 0;
    }
    return DefWindowProc(W, Message, Wp, L);
  case WM_KEYUP:
    if ((styleOf(W) & UDS_ARROWKEYS) && (Wp == VK_UP || Wp == VK_DOWN)) {
      scroll(W, SB_ENDSCROLL);
      return 0;
    }
    return DefWindowProc(W, Message, Wp, L);
  case WM_ENABLE:
    InvalidateRect(W, nullptr, FALSE);
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT:
    return paintWhole(W, paint);
  default:
    return DefWindowProc(W, Message, Wp, L);
  }
}

} // namespace tavisk::comctl
