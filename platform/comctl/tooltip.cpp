// "tooltips_class32". A tool's tip shows once the pointer has rested over
// it for the initial delay, hides after the auto-pop delay, when a button is
// pressed or when the pointer leaves; moving from one tool to another while
// a tip shows switches after the shorter reshow delay. The delays run on
// window timers, so they follow the kernel's monotonic clock.
#include "platform/comctl/internal/bar_support.h"
#include "platform/kernel/kernel.h"

#include <string>
#include <vector>

namespace tavisk::comctl {

namespace {

// ShowTimer runs while a tool waits, PopTimer and LeaveTimer while a tip shows. hide stops all
// three.
constexpr UINT_PTR ShowTimer = 1, PopTimer = 2, LeaveTimer = 3;
// The pointer can leave for a window that relays nothing, so a shown tip looks for it by itself at
// this interval.
constexpr UINT LeaveCheckMs = 100;
constexpr int CursorHeight = 20; // the tip shows below the pointer
// Window properties kept on a subclassed tool window: its former window procedure, and the list of
// tooltips that want its mouse messages.
constexpr char SubclassProcProp[] = "TaviskTipProc";
constexpr char SubclassTipsProp[] = "TaviskTips";

// Owner and Id together identify a tool. With TTF_IDISHWND, Id is a window handle and the tool is
// that whole window; otherwise the tool is Rect, in Owner's client coordinates. The text comes
// from Callback, TextId or Text, tried in that order.
struct Tool {
  UINT Flags = 0;
  HWND Owner = nullptr;
  UINT_PTR Id = 0;
  RECT Rect{};
  HINSTANCE Instance = nullptr;
  bool Callback = false;
  UINT_PTR TextId = 0; // a string resource of Instance
  std::string Text;
  LPARAM Param = 0;
};

// Pending, Shown and Expired are indices into Tools, with -1 for none, so removing a tool has to
// correct them; deleteTool does.
struct TooltipState {
  std::vector<Tool> Tools;
  bool Active = true;
  int Initial = -1, AutoPop = -1, Reshow = -1; // -1: from the double-click time
  int MaxWidth = -1;
  int Pending = -1; // the tool under the pointer, waiting for its delay
  int Shown = -1;   // the tool whose tip shows
  int Expired = -1; // its tip timed out: not again until the pointer leaves it
  bool Recent = false; // a tip showed a moment ago: the next comes sooner
  POINT Pointer{};  // the last relayed point, on the screen
  // The text as measured and drawn. paint uses this copy, so a repaint does not ask the owner
  // again.
  std::string ShownText;
  HFONT Font = nullptr;
};

ControlStates<TooltipState> &states() {
  static auto *S = new ControlStates<TooltipState>; // never destroyed
  return *S;
}

// Unset delays follow the double-click time: at 500 ms they are 500 to show, 5000 until the tip
// hides and 100 to switch.
int delay(const TooltipState &S, DWORD Which) {
  const int Base = static_cast<int>(GetDoubleClickTime());
  switch (Which) {
  case TTDT_INITIAL: return S.Initial >= 0 ? S.Initial : Base;
  case TTDT_AUTOPOP: return S.AutoPop >= 0 ? S.AutoPop : Base * 10;
  case TTDT_RESHOW: return S.Reshow >= 0 ? S.Reshow : Base / 5;
  default: return 0;
  }
}

HWND toolWindow(const Tool &T) { return (T.Flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(T.Id) : T.Owner; }

int findTool(const TooltipState &S, HWND Owner, UINT_PTR Id) {
  for (size_t I = 0; I < S.Tools.size(); ++I)
    if (S.Tools[I].Owner == Owner && S.Tools[I].Id == Id)
      return static_cast<int>(I);
  return -1;
}

// The tool under a point of Window's client area, or -1.
int hitTool(const TooltipState &S, HWND Window, POINT P) {
  for (size_t I = 0; I < S.Tools.size(); ++I) {
    const Tool &T = S.Tools[I];
    if (T.Flags & TTF_IDISHWND) {
      HWND Whole = reinterpret_cast<HWND>(T.Id);
      // Child windows count as part of the tool, so a tip also works over the controls inside it.
      if (Window == Whole || IsChild(Whole, Window))
        return static_cast<int>(I);
      continue;
    }
    if (Window != T.Owner && !IsChild(T.Owner, Window))
      continue;
    POINT Q = P;
    // Rect is relative to the owner, so a point given in a child's coordinates is converted first.
    if (Window != T.Owner)
      MapWindowPoints(Window, T.Owner, &Q, 1);
    if (PtInRect(&T.Rect, Q))
      return static_cast<int>(I);
  }
  return -1;
}

// Drops the mark before a shortcut letter: "&Open" becomes "Open" and "A && B" becomes "A & B". A
// lone & at the very end stays.
std::string stripPrefixes(const std::string &Text) {
  std::string Out;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '&' && I + 1 < Text.size())
      ++I;
    Out += Text[I];
  }
  return Out;
}

// A missing string gives an empty text, for which show displays nothing. Longer strings are cut to
// fit the buffer.
std::string resourceString(HINSTANCE Instance, UINT_PTR Id) {
  char Text[1024];
  const int N = LoadString(Instance, static_cast<UINT>(Id), Text, sizeof Text);
  return N > 0 ? std::string(Text, static_cast<size_t>(N)) : std::string();
}

// The text a tool shows now, asking its window when the tool says so.
std::string toolText(HWND Tip, int Index) {
  auto S = states().get(Tip);
  if (Index < 0 || Index >= static_cast<int>(S->Tools.size()))
    return {};
  // A copy, because the owner may add or delete tools while it answers the message below.
  const Tool T = S->Tools[Index];
  if (!T.Callback)
    return T.TextId ? resourceString(T.Instance, T.TextId) : T.Text;
  NMTTDISPINFOA Info{};
  Info.hinst = T.Instance;
  Info.uFlags = T.Flags;
  Info.lParam = T.Param;
  Info.hdr.hwndFrom = Tip;
  Info.hdr.idFrom = T.Id;
  Info.hdr.code = TTN_GETDISPINFOA;
  SendMessage(T.Owner, WM_NOTIFY, T.Id, reinterpret_cast<LPARAM>(&Info));
  std::string Text;
  // The owner can answer in three ways: with a resource id and its module, with a pointer to its
  // own text, or by filling szText. The last is read with a length limit, in case it has no
  // terminator.
  if (Info.lpszText && IS_INTRESOURCE(Info.lpszText) && Info.hinst)
    Text = resourceString(Info.hinst, reinterpret_cast<UINT_PTR>(Info.lpszText));
  else if (Info.lpszText && Info.lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(Info.lpszText))
    Text = Info.lpszText;
  else
    Text.assign(Info.szText, strnlen(Info.szText, sizeof Info.szText));
  // The owner asks for its answer to be kept, so later tips use the stored text. The state is
  // fetched again and the index checked, as the tools may have changed during the call.
  if (Info.uFlags & TTF_DI_SETITEM) {
    S = states().get(Tip);
    if (Index < static_cast<int>(S->Tools.size())) {
      S->Tools[Index].Callback = false;
      S->Tools[Index].Text = Text;
    }
  }
  return Text;
}

void notifyOwner(HWND Tip, const Tool &T, UINT Code) {
  NMHDR Header{Tip, T.Id, Code};
  SendMessage(T.Owner, WM_NOTIFY, T.Id, reinterpret_cast<LPARAM>(&Header));
}

// Also cancels a tool that is only waiting, in which case nothing is announced and Recent stays as
// it was.
void hide(HWND Tip) {
  auto S = states().get(Tip);
  KillTimer(Tip, ShowTimer);
  KillTimer(Tip, PopTimer);
  KillTimer(Tip, LeaveTimer);
  S->Pending = -1;
  const int Was = S->Shown;
  if (Was < 0)
    return;
  // Cleared before the owner hears of it, so a hide called from the owner's TTN_POP handler finds
  // nothing shown and returns.
  S->Shown = -1;
  // Makes the next tip use the shorter delay. Callers that want the full one clear it again
  // afterwards.
  S->Recent = true;
  ShowWindow(Tip, SW_HIDE);
  if (Was < static_cast<int>(S->Tools.size()))
    notifyOwner(Tip, S->Tools[Was], TTN_POP);
}

SIZE tipSize(HWND Tip, const std::string &Text) {
  auto S = states().get(Tip);
  HDC Dc = GetDC(Tip);
  HGDIOBJ Old = SelectObject(Dc, controlFont(S->Font));
  // A single line is measured against a width far larger than a tip needs; with a maximum width
  // set, the text wraps within it.
  RECT R{0, 0, S->MaxWidth > 0 ? S->MaxWidth : 10000, 0};
  const UINT Format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (S->MaxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawText(Dc, Text.c_str(), static_cast<int>(Text.size()), &R, Format);
  SelectObject(Dc, Old);
  ReleaseDC(Tip, Dc);
  // The extra 8 and 6 are the margins paint leaves, 4 on each side and 3 above and below: text of
  // 50 by 13 needs a tip of 58 by 19. Change both places together, along with the text format.
  return SIZE{R.right - R.left + 8, R.bottom - R.top + 6};
}

// Some top-level window of this program must be the foreground one, unless
// the tip always shows.
bool mayShow(HWND Tip, const Tool &T) {
  if (styleOf(Tip) & TTS_ALWAYSTIP)
    return true;
  HWND Foreground = GetForegroundWindow();
  // Compares the top-level window of the tool itself, so a tool in a background window stays
  // silent.
  return Foreground && GetAncestor(toolWindow(T), GA_ROOT) == Foreground;
}

// Leaves without a tip when the tooltip is inactive, the index is stale, the program is in the
// background or the text is empty. The owner may run code at two points, when asked for the text
// and on TTN_SHOW, so the tool is copied beforehand.
void show(HWND Tip, int Index) {
  auto S = states().get(Tip);
  if (!S->Active || Index < 0 || Index >= static_cast<int>(S->Tools.size()))
    return;
  const Tool T = S->Tools[Index];
  if (!mayShow(Tip, T))
    return;
  std::string Text = toolText(Tip, Index);
  if (!(styleOf(Tip) & TTS_NOPREFIX))
    Text = stripPrefixes(Text);
  if (Text.empty())
    return; // nothing to show
  // Fetched again, since the owner may have run while the text was asked for.
  S = states().get(Tip);
  S->Shown = Index;
  S->Pending = -1;
  S->ShownText = Text;
  SetWindowText(Tip, Text.c_str());
  const SIZE Size = tipSize(Tip, Text);
  NMHDR Header{Tip, T.Id, TTN_SHOW};
  // A nonzero answer means the owner has placed the tip itself, so the position and size worked
  // out here are not applied.
  if (!SendMessage(T.Owner, WM_NOTIFY, T.Id, reinterpret_cast<LPARAM>(&Header))) {
    POINT At{S->Pointer.x, S->Pointer.y + CursorHeight};
    if (T.Flags & TTF_CENTERTIP) {
      RECT Area = T.Rect;
      if (T.Flags & TTF_IDISHWND)
        GetClientRect(toolWindow(T), &Area);
      MapWindowPoints(toolWindow(T), nullptr, reinterpret_cast<POINT *>(&Area), 2);
      // Centred below the tool: over an area from 100 to 180, a tip 60 wide starts at (100 + 180 -
      // 60) / 2 = 110.
      At = POINT{(Area.left + Area.right - Size.cx) / 2, Area.bottom + 2};
    }
    // Without activation, so the focus stays with the window the user is working in.
    SetWindowPos(Tip, HWND_TOPMOST, At.x, At.y, Size.cx, Size.cy, SWP_NOACTIVATE);
  }
  ShowWindow(Tip, SW_SHOWNOACTIVATE);
  InvalidateRect(Tip, nullptr, TRUE);
  SetTimer(Tip, PopTimer, static_cast<UINT>(delay(*S, TTDT_AUTOPOP)), nullptr);
  SetTimer(Tip, LeaveTimer, LeaveCheckMs, nullptr);
}

// The pointer at a point of Window: waits to show, switches or hides.
void pointerAt(HWND Tip, HWND Window, POINT Client) {
  auto S = states().get(Tip);
  if (!S->Active)
    return;
  POINT Screen = Client;
  ClientToScreen(Window, &Screen);
  S->Pointer = Screen;
  const int Hit = hitTool(*S, Window, Client);
  // The pointer is on another tool or on none, so the timed-out tool may show again when it comes
  // back.
  if (Hit != S->Expired)
    S->Expired = -1;
  // Moving within the shown tool does not restart the auto-pop time.
  if (Hit >= 0 && Hit == S->Shown)
    return;
  if (S->Shown >= 0) {
    hide(Tip); // onto another tool, or off every tool
    S = states().get(Tip);
  }
  if (Hit < 0 || Hit == S->Expired) {
    if (Hit < 0)
      S->Recent = false; // off every tool: the next tip waits the whole delay
    S->Pending = -1;
    KillTimer(Tip, ShowTimer);
    return;
  }
  // The timer is not restarted, so the delay counts from entering the tool, not from the last
  // move.
  if (Hit == S->Pending)
    return; // already waiting for it
  S->Pending = Hit;
  SetTimer(Tip, ShowTimer, static_cast<UINT>(delay(*S, S->Recent ? TTDT_RESHOW : TTDT_INITIAL)), nullptr);
}

void relay(HWND Tip, const MSG &M) {
  switch (M.message) {
  case WM_MOUSEMOVE:
    pointerAt(Tip, M.hwnd, POINT{GET_X_LPARAM(M.lParam), GET_Y_LPARAM(M.lParam)});
    break;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP: {
    // A press hides the tip; the pointer must move on before it shows again.
    auto S = states().get(Tip);
    const int Under = hitTool(*S, M.hwnd, POINT{GET_X_LPARAM(M.lParam), GET_Y_LPARAM(M.lParam)});
    hide(Tip);
    S = states().get(Tip);
    // Set after hide, to bar the pressed tool from showing again. It is lifted once pointerAt sees
    // the pointer elsewhere.
    S->Expired = Under;
    // hide has just set this; after a press the next tip waits the full delay.
    S->Recent = false;
    break;
  }
  default:
    break;
  }
}

// Whether the pointer still rests on the shown tool.
void checkLeave(HWND Tip) {
  auto S = states().get(Tip);
  if (S->Shown < 0)
    return;
  POINT Cursor{};
  GetCursorPos(&Cursor);
  HWND Under = WindowFromPoint(Cursor);
  if (!Under) {
    hide(Tip);
    return;
  }
  POINT Client = Cursor;
  ScreenToClient(Under, &Client);
  if (hitTool(*S, Under, Client) != S->Shown) {
    hide(Tip);
    S = states().get(Tip);
    S->Recent = false;
  }
}

// ---- TTF_SUBCLASS: the tool's window relays its own mouse messages ----

std::vector<HWND> *subclassTips(HWND Window) {
  return static_cast<std::vector<HWND> *>(GetProp(Window, SubclassTipsProp));
}

LRESULT CALLBACK subclassProc(HWND Window, UINT Message, WPARAM Wp, LPARAM L) {
  // Read at the start because WM_NCDESTROY removes the property below, while the final call still
  // needs the procedure.
  const auto Old = reinterpret_cast<WNDPROC>(GetProp(Window, SubclassProcProp));
  if (!Old)
    return DefWindowProc(Window, Message, Wp, L);
  if ((Message >= WM_MOUSEFIRST && Message <= WM_MOUSELAST) || Message == WM_MOUSEMOVE) {
    if (std::vector<HWND> *Tips = subclassTips(Window)) {
      MSG M{Window, Message, Wp, L, 0, {}};
      // A relayed message can make an owner delete tools, which may change or free the list during
      // the loop.
      const std::vector<HWND> Copy = *Tips;
      for (HWND Tip : Copy)
        SendMessage(Tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&M));
    }
  }
  // The window is going away: its procedure is put back and the list freed here, as no later
  // message would give a chance to.
  if (Message == WM_NCDESTROY) {
    SetWindowLongPtr(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Old));
    delete subclassTips(Window);
    RemoveProp(Window, SubclassTipsProp);
    RemoveProp(Window, SubclassProcProp);
  }
  return CallWindowProc(Old, Window, Message, Wp, L);
}

// The window procedure is replaced once per window, however many tooltips use it; later ones only
// join the list.
void subclass(HWND Tip, HWND Window) {
  if (!Window || !IsWindow(Window))
    return;
  std::vector<HWND> *Tips = subclassTips(Window);
  if (!Tips) {
    Tips = new std::vector<HWND>;
    SetProp(Window, SubclassTipsProp, Tips);
    const LONG_PTR Old = SetWindowLongPtr(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc));
    SetProp(Window, SubclassProcProp, reinterpret_cast<HANDLE>(Old));
  }
  // A tooltip with several tools in one window is listed once, so it gets each mouse message once.
  if (std::find(Tips->begin(), Tips->end(), Tip) == Tips->end())
    Tips->push_back(Tip);
}

// The last tooltip to leave puts the former procedure back and frees the list. Calling it again
// for the same pair does no harm: there is no list, or nothing in it to remove.
void unsubclass(HWND Tip, HWND Window) {
  std::vector<HWND> *Tips = Window && IsWindow(Window) ? subclassTips(Window) : nullptr;
  if (!Tips)
    return;
  std::erase(*Tips, Tip);
  if (!Tips->empty())
    return;
  if (auto Old = reinterpret_cast<WNDPROC>(GetProp(Window, SubclassProcProp)))
    SetWindowLongPtr(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Old));
  delete Tips;
  RemoveProp(Window, SubclassTipsProp);
  RemoveProp(Window, SubclassProcProp);
}

// ---- Tools by message ----

bool sizeKnown(const TOOLINFOA *Info) { return Info && Info->cbSize >= TTTOOLINFOA_V1_SIZE; }

// All earlier text sources are cleared first, so a tool does not keep a stale one. A null text
// leaves the tool with nothing to show.
void storeText(Tool &T, const TOOLINFOA &Info) {
  T.Instance = Info.hinst;
  T.Callback = Info.lpszText == LPSTR_TEXTCALLBACKA;
  T.TextId = 0;
  T.Text.clear();
  if (T.Callback || !Info.lpszText)
    return;
  if (IS_INTRESOURCE(Info.lpszText))
    T.TextId = reinterpret_cast<UINT_PTR>(Info.lpszText);
  else
    T.Text = Info.lpszText;
}

// Fills a caller's TOOLINFO; the text goes to its buffer when it gives one
// (programs give at least 80 characters).
void fillInfo(const Tool &T, TOOLINFOA *Info) {
  Info->uFlags = T.Flags;
  Info->hwnd = T.Owner;
  Info->uId = T.Id;
  Info->rect = T.Rect;
  Info->hinst = T.Instance;
  if (Info->cbSize >= TTTOOLINFOA_V2_SIZE)
    Info->lParam = T.Param;
  if (T.Callback) {
    Info->lpszText = LPSTR_TEXTCALLBACKA;
  } else if (T.TextId) {
    Info->lpszText = reinterpret_cast<LPSTR>(T.TextId);
  } else if (Info->lpszText && !IS_INTRESOURCE(Info->lpszText) && Info->lpszText != LPSTR_TEXTCALLBACKA) {
    // 79 characters and the terminator make up the 80 that callers provide.
    const size_t N = std::min<size_t>(T.Text.size(), 79);
    std::copy_n(T.Text.data(), N, Info->lpszText);
    Info->lpszText[N] = '\0';
  }
}

LRESULT addTool(HWND Tip, const TOOLINFOA *Info) {
  if (!sizeKnown(Info))
    return FALSE;
  Tool T;
  T.Flags = Info->uFlags;
  T.Owner = Info->hwnd;
  T.Id = Info->uId;
  T.Rect = Info->rect;
  T.Param = Info->cbSize >= TTTOOLINFOA_V2_SIZE ? Info->lParam : 0;
  storeText(T, *Info);
  auto S = states().get(Tip);
  // Adding a tool with a known owner and id replaces it in place, so the indices held in the state
  // stay valid.
  const int Existing = findTool(*S, T.Owner, T.Id);
  if (Existing >= 0)
    S->Tools[Existing] = T;
  else
    S->Tools.push_back(T);
  if (T.Flags & TTF_SUBCLASS)
    subclass(Tip, toolWindow(T));
  return TRUE;
}

void deleteTool(HWND Tip, const TOOLINFOA *Info) {
  if (!sizeKnown(Info))
    return;
  auto S = states().get(Tip);
  const int Index = findTool(*S, Info->hwnd, Info->uId);
  if (Index < 0)
    return;
  // Hidden while the index still fits, so that TTN_POP names the right tool.
  if (S->Shown == Index || S->Pending == Index) {
    hide(Tip);
    S = states().get(Tip);
  }
  const Tool Gone = S->Tools[Index];
  S->Tools.erase(S->Tools.begin() + Index);
  // Keeps the stored indices on the same tools: with tool 2 deleted, 4 becomes 3, 1 stays and 2
  // itself becomes -1.
  auto shift = [&](int &I) {
    if (I == Index)
      I = -1;
    else if (I > Index)
      --I;
  };
  shift(S->Shown);
  shift(S->Pending);
  shift(S->Expired);
  if (Gone.Flags & TTF_SUBCLASS) {
    // Another tool of this tooltip may still need the window's messages, so the subclass goes only
    // with the last one.
    const bool StillUsed = std::any_of(S->Tools.begin(), S->Tools.end(), [&](const Tool &T) {
      return (T.Flags & TTF_SUBCLASS) && toolWindow(T) == toolWindow(Gone);
    });
    if (!StillUsed)
      unsubclass(Tip, toolWindow(Gone));
  }
}

void paint(HWND Tip, HDC Dc) {
  auto S = states().get(Tip);
  RECT C = clientRect(Tip);
  FillRect(Dc, &C, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(Dc, &C, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HGDIOBJ Old = SelectObject(Dc, controlFont(S->Font));
  SetBkMode(Dc, TRANSPARENT);
  SetTextColor(Dc, GetSysColor(COLOR_INFOTEXT));
  RECT Text = C;
  // The same margins that tipSize adds.
  InflateRect(&Text, -4, -3);
  DrawText(Dc, S->ShownText.c_str(), static_cast<int>(S->ShownText.size()), &Text,
           DT_NOPREFIX | DT_EXPANDTABS | (S->MaxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(Dc, Old);
}

} // namespace

LRESULT CALLBACK tooltipProc(HWND Tip, UINT Message, WPARAM Wp, LPARAM L) {
  switch (Message) {
  case WM_NCDESTROY: {
    auto S = states().get(Tip);
    // Before the state is dropped, the tool windows are told to stop relaying to a tooltip that is
    // about to vanish.
    for (const Tool &T : S->Tools)
      if (T.Flags & TTF_SUBCLASS)
        unsubclass(Tip, toolWindow(T));
    states().drop(Tip);
    return DefWindowProc(Tip, Message, Wp, L);
  }
  case WM_NCHITTEST:
    return HTTRANSPARENT; // the pointer passes through to what lies below
  case TTM_ACTIVATE:
    states().get(Tip)->Active = Wp != 0;
    if (!Wp)
      hide(Tip);
    return 0;
  case TTM_SETDELAYTIME: {
    auto S = states().get(Tip);
    // Read as signed, so a negative time brings back the default that delay works out.
    const int Ms = static_cast<short>(LOWORD(L));
    switch (Wp) {
    case TTDT_AUTOMATIC:
      // One value sets all three: 400 gives 400 to show, 4000 until the tip hides and 80 to
      // switch.
      S->Initial = Ms;
      S->AutoPop = Ms < 0 ? -1 : Ms * 10;
      S->Reshow = Ms < 0 ? -1 : Ms / 5;
      break;
    case TTDT_INITIAL: S->Initial = Ms; break;
    case TTDT_AUTOPOP: S->AutoPop = Ms; break;
    case TTDT_RESHOW: S->Reshow = Ms; break;
    default: break;
    }
    return 0;
  }
  case TTM_GETDELAYTIME:
    return delay(*states().get(Tip), static_cast<DWORD>(Wp));
  case TTM_ADDTOOLA:
    return addTool(Tip, reinterpret_cast<const TOOLINFOA *>(L));
  case TTM_DELTOOLA:
    deleteTool(Tip, reinterpret_cast<const TOOLINFOA *>(L));
    return 0;
  case TTM_NEWTOOLRECTA: {
    const auto *Info = reinterpret_cast<const TOOLINFOA *>(L);
    if (!sizeKnown(Info))
      return 0;
    auto S = states().get(Tip);
    const int Index = findTool(*S, Info->hwnd, Info->uId);
    if (Index >= 0)
      S->Tools[Index].Rect = Info->rect;
    return 0;
  }
  case TTM_GETTOOLINFOA:
  case TTM_GETTEXTA: {
    auto *Info = reinterpret_cast<TOOLINFOA *>(L);
    if (!sizeKnown(Info))
      return FALSE;
    auto S = states().get(Tip);
    const int Index = findTool(*S, Info->hwnd, Info->uId);
    if (Index < 0)
      return FALSE;
    if (Message == TTM_GETTOOLINFOA) {
      fillInfo(S->Tools[Index], Info);
      return TRUE;
    }
    if (Info->lpszText && !IS_INTRESOURCE(Info->lpszText) && Info->lpszText != LPSTR_TEXTCALLBACKA) {
      const std::string Text = toolText(Tip, Index);
      // Wp is the size of the caller's buffer, taken as 80 when it is zero; one place is kept for
      // the terminator.
      const size_t Room = Wp ? Wp : 80;
      const size_t N = std::min(Text.size(), Room - 1);
      std::copy_n(Text.data(), N, Info->lpszText);
      Info->lpszText[N] = '\0';
    }
    return TRUE;
  }
  case TTM_SETTOOLINFOA:
  case TTM_UPDATETIPTEXTA: {
    const auto *Info = reinterpret_cast<const TOOLINFOA *>(L);
    if (!sizeKnown(Info))
      return 0;
    auto S = states().get(Tip);
    const int Index = findTool(*S, Info->hwnd, Info->uId);
    if (Index < 0)
      return 0;
    Tool &T = S->Tools[Index];
    // TTM_UPDATETIPTEXT changes only the text; the rest of the tool is replaced just for
    // TTM_SETTOOLINFO.
    if (Message == TTM_SETTOOLINFOA) {
      T.Flags = Info->uFlags;
      T.Rect = Info->rect;
      if (Info->cbSize >= TTTOOLINFOA_V2_SIZE)
        T.Param = Info->lParam;
    }
    storeText(T, *Info);
    // A tip on screen takes the new text at once and is resized where it stands.
    if (S->Shown == Index) {
      std::string Text = toolText(Tip, Index);
      if (!(styleOf(Tip) & TTS_NOPREFIX))
        Text = stripPrefixes(Text);
      S = states().get(Tip);
      S->ShownText = Text;
      SetWindowText(Tip, Text.c_str());
      const SIZE Size = tipSize(Tip, Text);
      SetWindowPos(Tip, nullptr, 0, 0, Size.cx, Size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateRect(Tip, nullptr, TRUE);
    }
    return 0;
  }
  case TTM_GETTOOLCOUNT:
    return static_cast<LRESULT>(states().get(Tip)->Tools.size());
  case TTM_ENUMTOOLSA: {
    auto *Info = reinterpret_cast<TOOLINFOA *>(L);
    auto S = states().get(Tip);
    // Callers walk the tools by raising Wp until this returns FALSE, or ask for 0 repeatedly while
    // deleting, as the toolbar does.
    if (!sizeKnown(Info) || Wp >= S->Tools.size())
      return FALSE;
    fillInfo(S->Tools[Wp], Info);
    return TRUE;
  }
  case TTM_GETCURRENTTOOLA: {
    auto S = states().get(Tip);
    if (S->Shown < 0)
      return FALSE;
    auto *Info = reinterpret_cast<TOOLINFOA *>(L);
    // With no structure given, the result still tells whether a tip shows.
    if (sizeKnown(Info))
      fillInfo(S->Tools[S->Shown], Info);
    return TRUE;
  }
  case TTM_HITTESTA: {
    auto *Hit = reinterpret_cast<TTHITTESTINFOA *>(L);
    if (!Hit)
      return FALSE;
    auto S = states().get(Tip);
    const int Index = hitTool(*S, Hit->hwnd, Hit->pt);
    if (Index < 0)
      return FALSE;
    if (sizeKnown(&Hit->ti))
      fillInfo(S->Tools[Index], &Hit->ti);
    return TRUE;
  }
  case TTM_RELAYEVENT:
    if (const auto *M = reinterpret_cast<const MSG *>(L))
      relay(Tip, *M);
    return 0;
  case TTM_POP:
    hide(Tip);
    return 0;
  case TTM_UPDATE: {
    auto S = states().get(Tip);
    if (S->Shown >= 0) {
      // Saved because hide clears Shown. Showing anew fetches the text again and sends the owner
      // TTN_POP and then TTN_SHOW.
      const int Index = S->Shown;
      S.reset();
      hide(Tip);
      show(Tip, Index);
    }
    return 0;
  }
  case TTM_SETMAXTIPWIDTH: {
    auto S = states().get(Tip);
    // The former width is returned. Without a positive maximum the tip is a single line.
    const int Old = S->MaxWidth;
    S->MaxWidth = static_cast<int>(L);
    return Old;
  }
  case TTM_GETMAXTIPWIDTH:
    return states().get(Tip)->MaxWidth;
  case WM_TIMER: {
    auto S = states().get(Tip);
    if (Wp == ShowTimer) {
      // Window timers repeat until killed, and this one should fire once for each wait.
      KillTimer(Tip, ShowTimer);
      const int Index = S->Pending;
      S.reset();
      show(Tip, Index);
    } else if (Wp == PopTimer) {
      // Noted before hide clears it, then marked Expired, so the tip does not come straight back
      // while the pointer rests on the same tool.
      const int Index = S->Shown;
      S.reset();
      hide(Tip);
      states().get(Tip)->Expired = Index;
    } else if (Wp == LeaveTimer) {
      S.reset();
      checkLeave(Tip);
    }
    return 0;
  }
  case WM_SETFONT:
  case WM_GETFONT:
    return fontMessage(Tip, Message, Wp, L, states().get(Tip)->Font);
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT:
    return paintWhole(Tip, paint);
  default:
    return DefWindowProc(Tip, Message, Wp, L);
  }
}

} // namespace tavisk::comctl
