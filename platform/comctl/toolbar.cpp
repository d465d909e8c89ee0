// "ToolbarWindow32". Buttons draw from bitmap strips added with
// TB_ADDBITMAP (one strip after another, images numbered across them), or
// from an image list set with TB_SETIMAGELIST, which then takes over; a
// click on an enabled button sends WM_COMMAND with its command id. With
// TBSTYLE_TOOLTIPS the toolbar keeps a tooltip with one tool per button
// and passes its text requests on to the parent, keyed by command id.
#include "platform/comctl/image_list.h"
#include "platform/comctl/internal/bar_support.h"

#include <string>
#include <vector>

namespace tavisk::comctl {

namespace {

// With the padding below, a default button comes to 16 + 7 = 23 wide and 15 + 7 = 22 high.
constexpr int DefaultBitmapW = 16, DefaultBitmapH = 15;
constexpr int ButtonPadW = 7, ButtonPadH = 7;
// Used when a separator's Bitmap field gives no positive width of its own.
constexpr int SeparatorWidth = 8;
constexpr int Top = 2; // room for the divider line
constexpr COLORREF StripBackground = RGB(192, 192, 192); // the face colour of classic strips

// The toolbar's own copy of a TBBUTTON. For a separator, Bitmap is a width in pixels and not an
// image number; see layout.
struct Button {
  int Bitmap = 0;
  int Command = 0;
  BYTE State = TBSTATE_ENABLED;
  BYTE Style = TBSTYLE_BUTTON;
  DWORD_PTR Data = 0;
  // Kept only to be handed back by TB_GETBUTTON; paint draws no text.
  INT_PTR String = 0;
};

// Instance and Id together identify a strip, so adding the same pair twice can be recognised. With
// a null Instance, Id is the bitmap handle itself.
struct Strip {
  HBITMAP Bitmap = nullptr;
  HINSTANCE Instance = nullptr;
  UINT_PTR Id = 0;
  // The number the caller gave, not measured from the bitmap. Image numbers of later strips start
  // after it, so it must not change once the strip is added.
  int Count = 0;
  bool Owned = false; // loaded here from a module: freed with the toolbar
};

struct ToolbarState {
  std::vector<Button> Buttons;
  std::vector<Strip> Strips;
  HIMAGELIST Images = nullptr; // the caller's; drawn from instead of the strips
  int BitmapW = DefaultBitmapW, BitmapH = DefaultBitmapH;
  // TB_SETBITMAPSIZE can only grow these; TB_SETBUTTONSIZE sets them outright.
  int ButtonW = DefaultBitmapW + ButtonPadW, ButtonH = DefaultBitmapH + ButtonPadH;
  HWND Tooltip = nullptr;
  // An index into Buttons, or -1 when nothing is held down. Deleting a button resets it, because
  // the indices behind the deleted one move.
  int Pressing = -1; // the button the left button went down on
  HFONT Font = nullptr;
  // Set while place moves the window: MoveWindow sends WM_SIZE, which calls place again.
  bool Placing = false;
};

// Made on first use. As no destructor runs at exit, a window torn down late still finds its state.
ControlStates<ToolbarState> &states() {
  static auto *S = new ControlStates<ToolbarState>; // never destroyed
  return *S;
}

bool separator(const Button &B) { return B.Style & TBSTYLE_SEP; }
bool hidden(const Button &B) { return B.State & TBSTATE_HIDDEN; }

// Separators are passed over, so one that shares a command id with a real button does not hide it.
// Hidden buttons do count, or TB_HIDEBUTTON could not bring them back. With duplicate ids the
// first wins.
int commandIndex(const ToolbarState &S, WPARAM Command) {
  for (size_t I = 0; I < S.Buttons.size(); ++I)
    if (S.Buttons[I].Command == static_cast<int>(Command) && !separator(S.Buttons[I]))
      return static_cast<int>(I);
  return -1;
}

// Every button's rectangle, left to right; hidden ones are empty.
std::vector<RECT> layout(const ToolbarState &S) {
  std::vector<RECT> Rects;
  int X = 0;
  for (const Button &B : S.Buttons) {
    if (hidden(B)) {
      Rects.push_back(RECT{X, Top, X, Top});
      continue;
    }
    const int Width = separator(B) ? (B.Bitmap > 0 ? B.Bitmap : SeparatorWidth) : S.ButtonW;
    Rects.push_back(RECT{X, Top, X + Width, Top + S.ButtonH});
    X += Width;
  }
  return Rects;
}

// PtInRect leaves out the right and bottom edges, so X 23 belongs to the second of two default
// buttons side by side. Disabled buttons are found too; the caller checks for that.
int buttonAt(const ToolbarState &S, POINT P) {
  const std::vector<RECT> Rects = layout(S);
  for (size_t I = 0; I < Rects.size(); ++I)
    if (!separator(S.Buttons[I]) && !hidden(S.Buttons[I]) && PtInRect(&Rects[I], P))
      return static_cast<int>(I);
  return -1;
}

// One rectangle tool per visible button, so the tooltip asks by command id.
void updateTools(HWND W) {
  auto S = states().get(W);
  if (!S->Tooltip)
    return;
  HWND Tip = S->Tooltip;
  TOOLINFOA Info{};
  Info.cbSize = sizeof Info;
  Info.hwnd = W;
  // Index 0 is asked for each time because a deletion moves the rest down. The enumeration fills
  // in the owner and id by which the deletion then finds the tool; the loop ends when no tool is
  // left.
  while (SendMessage(Tip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&Info)))
    SendMessage(Tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&Info));
  const std::vector<RECT> Rects = layout(*S);
  // Rectangles and buttons are copied so that the state can be let go before the tooltip is sent
  // messages.
  const std::vector<Button> Buttons = S->Buttons;
  S.reset();
  for (size_t I = 0; I < Buttons.size(); ++I) {
    if (separator(Buttons[I]) || hidden(Buttons[I]))
      continue;
    TOOLINFOA Tool{};
    Tool.cbSize = sizeof Tool;
    Tool.hwnd = W;
    Tool.uId = static_cast<UINT_PTR>(Buttons[I].Command);
    Tool.rect = Rects[I];
    // No text is stored: the tooltip asks when it is about to show, with a WM_NOTIFY to this
    // window that toolbarProc hands to the parent.
    Tool.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessage(Tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&Tool));
  }
}

// For changes that affect the layout. Where only the look of a button changes, callers just
// invalidate and leave the tools alone.
void changed(HWND W) {
  updateTools(W);
  InvalidateRect(W, nullptr, TRUE);
}

// TB_AUTOSIZE and WM_SIZE: across the top of the parent, one row high.
void place(HWND W) {
  const DWORD Style = styleOf(W);
  HWND Parent = GetParent(W);
  auto S = states().get(W);
  if (!Parent || S->Placing || (Style & CCS_NORESIZE))
    return;
  RECT Area{}, Now{};
  GetClientRect(Parent, &Area);
  GetWindowRect(W, &Now);
  // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's
  // client coordinates.
  MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT *>(&Now), 2);
  // One row plus the divider space above and two pixels below: 22 + 2 + 2 = 26 by default.
  const int Height = S->ButtonH + Top + 2;
  int X = Area.left, Y = Area.top;
  // The toolbar stays where it is, but still takes the parent's full width and the row height.
  if (Style & CCS_NOPARENTALIGN) {
    X = Now.left;
    Y = Now.top;
  } else if ((Style & CCS_BOTTOM) == CCS_BOTTOM) {
    // CCS_BOTTOM shares its bits with CCS_TOP and CCS_NOMOVEY, hence the comparison with the whole
    // mask. In a parent 300 high, a 26 high bar goes to Y 274.
    Y = Area.bottom - Height;
  }
  S->Placing = true;
  MoveWindow(W, X, Y, Area.right - Area.left, Height, TRUE);
  S->Placing = false;
}

// Returns the number of the strip's first image, or -1 on failure. After strips of 10 and 5
// images, a third one starts at 15.
LRESULT addBitmap(HWND W, int Count, const TBADDBITMAP *Add) {
  if (!Add || Count <= 0)
    return -1;
  auto S = states().get(W);
  int First = 0;
  // One pass does two jobs: it looks for the same strip and adds up the images before it, so First
  // is right both for an old strip and for a new one.
  for (const Strip &Old : S->Strips) {
    if (Old.Instance == Add->hInst && Old.Id == Add->nID)
      return First; // the same strip again: its images are already here
    First += Old.Count;
  }
  Strip New;
  New.Instance = Add->hInst;
  New.Id = Add->nID;
  New.Count = Count;
  // HINST_COMMCTRL is a marker and not a loadable module, so it has to be caught before
  // LoadBitmap.
  if (Add->hInst == HINST_COMMCTRL)
    return -1; // the system's own image strips are not kept here
  if (Add->hInst) {
    New.Bitmap = LoadBitmap(Add->hInst, MAKEINTRESOURCE(Add->nID));
    New.Owned = true;
  } else {
    // The caller's own bitmap: Owned stays false, so the toolbar does not delete it, and the
    // caller must keep it alive while the toolbar draws.
    New.Bitmap = reinterpret_cast<HBITMAP>(Add->nID);
  }
  if (!New.Bitmap)
    return -1;
  S->Strips.push_back(New);
  InvalidateRect(W, nullptr, TRUE);
  return First;
}

// Copies Count buttons in front of index At. An At past the end is cut to the end, which is how
// SIZE_MAX comes to mean append.
bool readButtons(HWND W, size_t Count, const TBBUTTON *Given, size_t At) {
  if (!Given || !Count)
    return false;
  auto S = states().get(W);
  At = std::min(At, S->Buttons.size());
  std::vector<Button> New;
  for (size_t I = 0; I < Count; ++I) {
    const TBBUTTON &T = Given[I];
    New.push_back(Button{T.iBitmap, T.idCommand, T.fsState, T.fsStyle, T.dwData, T.iString});
  }
  S->Buttons.insert(S->Buttons.begin() + static_cast<std::ptrdiff_t>(At), New.begin(), New.end());
  // Let go first, as updateTools, called through changed, fetches the state itself.
  S.reset();
  changed(W);
  return true;
}

// A button of a check group chosen: the others of its run let go.
void checkInGroup(ToolbarState &S, int Index) {
  auto inGroup = [&](int I) {
    return I >= 0 && I < static_cast<int>(S.Buttons.size()) &&
           (S.Buttons[I].Style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
  };
  for (int I = Index - 1; inGroup(I); --I)
    S.Buttons[I].State &= static_cast<BYTE>(~TBSTATE_CHECKED);
  for (int I = Index + 1; inGroup(I); ++I)
    S.Buttons[I].State &= static_cast<BYTE>(~TBSTATE_CHECKED);
  // Set, not toggled: clicking the checked button of a group leaves it checked.
  S.Buttons[Index].State |= TBSTATE_CHECKED;
}

// Shared by the messages that set a single state bit. TRUE means the command was found, even if
// the bit already had the wanted value.
LRESULT setFlag(HWND W, WPARAM Command, BYTE Flag, bool On) {
  auto S = states().get(W);
  const int Index = commandIndex(*S, Command);
  if (Index < 0)
    return FALSE;
  Button &B = S->Buttons[Index];
  const BYTE Before = B.State;
  // Only checking goes through the group. Unchecking takes the plain path and can leave a group
  // with nothing checked.
  if (Flag == TBSTATE_CHECKED && On && (B.Style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
    checkInGroup(*S, Index);
  else
    B.State = static_cast<BYTE>(On ? (B.State | Flag) : (B.State & ~Flag));
  if (B.State != Before) {
    S.reset();
    // Hiding or showing a button moves those to its right, so the tools must follow; other bits
    // need only a repaint.
    if (Flag == TBSTATE_HIDDEN)
      changed(W);
    else
      InvalidateRect(W, nullptr, TRUE);
  }
  return TRUE;
}

LRESULT isFlag(HWND W, WPARAM Command, BYTE Flag) {
  auto S = states().get(W);
  const int Index = commandIndex(*S, Command);
  return Index >= 0 && (S->Buttons[Index].State & Flag) ? TRUE : FALSE;
}

// The check state changes before WM_COMMAND goes out, so a parent that asks TB_ISBUTTONCHECKED in
// its handler gets the new value.
void click(HWND W, int Index) {
  auto S = states().get(W);
  Button &B = S->Buttons[Index];
  if (B.Style & TBSTYLE_CHECK) {
    if ((B.Style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
      checkInGroup(*S, Index);
    else
      B.State ^= TBSTATE_CHECKED;
  }
  // Copied out because B points into the state, and the parent's handler may delete buttons or
  // even the toolbar. Nothing here touches the state after the send.
  const int Command = B.Command;
  S.reset();
  InvalidateRect(W, nullptr, TRUE);
  if (HWND Parent = GetParent(W))
    SendMessage(Parent, WM_COMMAND, MAKEWPARAM(Command, BN_CLICKED), reinterpret_cast<LPARAM>(W));
}

// A disabled image is seen through a fine mesh of the face colour.
void meshOver(HDC Dc, const ToolbarState &S, int X, int Y) {
  const COLORREF Face = GetSysColor(COLOR_BTNFACE);
  for (int Row = 0; Row < S.BitmapH; ++Row)
    for (int Col = (Row & 1); Col < S.BitmapW; Col += 2)
      SetPixel(Dc, X + Col, Y + Row, Face);
}

// A negative image number draws nothing, and so does one beyond the last strip. Once an image list
// is set, the strips are not consulted.
void drawImage(HDC Dc, const ToolbarState &S, int Image, int X, int Y, bool Enabled) {
  if (Image < 0)
    return;
  if (S.Images) {
    ImageList_Draw(S.Images, Image, Dc, X, Y, ILD_TRANSPARENT);
    if (!Enabled)
      meshOver(Dc, S, X, Y);
    return;
  }
  for (const Strip &Str : S.Strips) {
    // Image is counted down strip by strip. With strips of 10 and 5, image 12 becomes 2 in the
    // second strip, which starts at X 2 * 16 = 32 in its bitmap.
    if (Image >= Str.Count) {
      Image -= Str.Count;
      continue;
    }
    HDC Source = CreateCompatibleDC(Dc);
    HGDIOBJ Old = SelectObject(Source, Str.Bitmap);
    TransparentBlt(Dc, X, Y, S.BitmapW, S.BitmapH, Source, Image * S.BitmapW, 0, S.BitmapW, S.BitmapH,
                   StripBackground);
    // The bitmap must be out of the DC before it can be deleted or selected into another one.
    SelectObject(Source, Old);
    DeleteDC(Source);
    if (!Enabled)
      meshOver(Dc, S, X, Y);
    return;
  }
}

void paint(HWND W, HDC Dc) {
  auto S = states().get(W);
  RECT C = clientRect(W);
  // Fills the whole client area, since WM_ERASEBKGND leaves the old picture in place.
  FillRect(Dc, &C, GetSysColorBrush(COLOR_BTNFACE));
  if (!(styleOf(W) & CCS_NODIVIDER)) {
    RECT Divider{C.left, C.top, C.right, C.top + 2};
    DrawEdge(Dc, &Divider, EDGE_ETCHED, BF_TOP);
  }
  const bool Flat = styleOf(W) & TBSTYLE_FLAT;
  const std::vector<RECT> Rects = layout(*S);
  for (size_t I = 0; I < S->Buttons.size(); ++I) {
    const Button &B = S->Buttons[I];
    if (hidden(B))
      continue;
    RECT R = Rects[I];
    if (separator(B)) {
      // Only a flat toolbar draws a line, two pixels wide in the middle of the gap: a separator
      // from 23 to 31 gets it from 26 to 28. Otherwise the gap itself is the separator.
      if (Flat) {
        RECT Line{(R.left + R.right) / 2 - 1, R.top + 1, (R.left + R.right) / 2 + 1, R.bottom - 1};
        DrawEdge(Dc, &Line, EDGE_ETCHED, BF_LEFT);
      }
      continue;
    }
    const bool Down = B.State & (TBSTATE_PRESSED | TBSTATE_CHECKED);
    const bool Enabled = B.State & TBSTATE_ENABLED;
    // A checked button at rest is filled with the highlight colour, one pixel in from its border,
    // to tell it from one being pressed.
    if (B.State & TBSTATE_CHECKED && !(B.State & TBSTATE_PRESSED)) {
      RECT Inside = R;
      InflateRect(&Inside, -1, -1);
      FillRect(Dc, &Inside, GetSysColorBrush(COLOR_3DHILIGHT));
    }
    if (Down)
      DrawEdge(Dc, &R, Flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    else if (!Flat)
      DrawEdge(Dc, &R, EDGE_RAISED, BF_RECT);
    // The image moves one pixel right and down with a sunken button. A default button at X 0 draws
    // it at (0 + 23 - 16) / 2 = 3, or at 4 when down.
    const int Shift = Down ? 1 : 0;
    drawImage(Dc, *S, B.Bitmap, (R.left + R.right - S->BitmapW) / 2 + Shift,
              (R.top + R.bottom - S->BitmapH) / 2 + Shift, Enabled);
  }
}

// The tools are added without TTF_SUBCLASS, so the tooltip learns of the pointer only through this
// relay.
void relayToTip(HWND W, UINT Message, WPARAM Wp, LPARAM L) {
  HWND Tip = states().get(W)->Tooltip;
  if (!Tip)
    return;
  MSG M{W, Message, Wp, L, 0, {}};
  SendMessage(Tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&M));
}

} // namespace

LRESULT CALLBACK toolbarProc(HWND W, UINT Message, WPARAM Wp, LPARAM L) {
  // Relayed before the toolbar's own handling, so a press takes the tip down before any command is
  // sent.
  if ((Message >= WM_MOUSEFIRST && Message <= WM_MOUSELAST))
    relayToTip(W, Message, Wp, L);
  switch (Message) {
  case WM_CREATE:
    if (styleOf(W) & TBSTYLE_TOOLTIPS) {
      // TTS_ALWAYSTIP lets tips show even when the program is not in the foreground. The tools
      // come later, when buttons are added.
      HWND Tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, W, nullptr, nullptr, nullptr);
      states().get(W)->Tooltip = Tip;
    }
    return 0;
  case WM_DESTROY: {
    auto S = states().get(W);
    // Whatever tooltip the state holds is destroyed with the toolbar, including one given by
    // TB_SETTOOLTIPS. The image list is left to the caller.
    if (S->Tooltip)
      DestroyWindow(S->Tooltip);
    S->Tooltip = nullptr;
    for (const Strip &Str : S->Strips)
      if (Str.Owned)
        DeleteObject(Str.Bitmap);
    S->Strips.clear();
    return 0;
  }
  case WM_NCDESTROY:
    // WM_NCDESTROY is the last message a window gets, so the state can go only here; WM_DESTROY
    // still needs it.
    states().drop(W);
    return DefWindowProc(W, Message, Wp, L);
  case WM_NOTIFY: {
    // The tooltip's questions and news go on to the parent, keyed by the
    // button's command id.
    auto *Header = reinterpret_cast<NMHDR *>(L);
    HWND Parent = GetParent(W);
    // Only the toolbar's own tooltip is passed on; notifications from other windows end here.
    if (!Header || Header->hwndFrom != states().get(W)->Tooltip || !Parent)
      return 0;
    // The same structure is passed on, so text the parent writes into it reaches the tooltip, and
    // the parent's result is returned as the answer to TTN_SHOW.
    return SendMessage(Parent, WM_NOTIFY, Header->idFrom, L);
  }
  case TB_BUTTONSTRUCTSIZE:
    return 0; // one structure layout is known; others would be misread
  case TB_ADDBITMAP:
    return addBitmap(W, static_cast<int>(Wp), reinterpret_cast<const TBADDBITMAP *>(L));
  case TB_ADDBUTTONSA:
    return readButtons(W, Wp, reinterpret_cast<const TBBUTTON *>(L), SIZE_MAX) ? TRUE : FALSE;
  case TB_INSERTBUTTONA: {
    // Read as signed: a negative index appends, and one beyond the count is refused.
    const auto At = static_cast<int>(Wp);
    const size_t Count = states().get(W)->Buttons.size();
    if (At > static_cast<int>(Count))
      return FALSE;
    return readButtons(W, 1, reinterpret_cast<const TBBUTTON *>(L), At < 0 ? Count : static_cast<size_t>(At))
               ? TRUE
               : FALSE;
  }
  case TB_DELETEBUTTON: {
    auto S = states().get(W);
    if (Wp >= S->Buttons.size())
      return FALSE;
    S->Buttons.erase(S->Buttons.begin() + static_cast<std::ptrdiff_t>(Wp));
    // The indices have moved, so a press in progress is forgotten rather than carried to another
    // button.
    S->Pressing = -1;
    S.reset();
    changed(W);
    return TRUE;
  }
  case TB_GETBUTTON: {
    auto S = states().get(W);
    if (Wp >= S->Buttons.size() || !L)
      return FALSE;
    const Button &B = S->Buttons[Wp];
    TBBUTTON &Out = *reinterpret_cast<TBBUTTON *>(L);
    Out = TBBUTTON{};
    Out.iBitmap = B.Bitmap;
    Out.idCommand = B.Command;
    Out.fsState = B.State;
    Out.fsStyle = B.Style;
    Out.dwData = B.Data;
    Out.iString = B.String;
    return TRUE;
  }
  case TB_BUTTONCOUNT:
    return static_cast<LRESULT>(states().get(W)->Buttons.size());
  case TB_COMMANDTOINDEX:
    return commandIndex(*states().get(W), Wp);
  case TB_GETITEMRECT: {
    auto S = states().get(W);
    // Wp is an index here, not a command id. A hidden button has no rectangle to give.
    if (Wp >= S->Buttons.size() || !L || hidden(S->Buttons[Wp]))
      return FALSE;
    *reinterpret_cast<RECT *>(L) = layout(*S)[Wp];
    return TRUE;
  }
  case TB_ENABLEBUTTON:
    return setFlag(W, Wp, TBSTATE_ENABLED, LOWORD(L) != 0);
  case TB_CHECKBUTTON:
    return setFlag(W, Wp, TBSTATE_CHECKED, LOWORD(L) != 0);
  case TB_PRESSBUTTON:
    return setFlag(W, Wp, TBSTATE_PRESSED, LOWORD(L) != 0);
  case TB_HIDEBUTTON:
    return setFlag(W, Wp, TBSTATE_HIDDEN, LOWORD(L) != 0);
  case TB_INDETERMINATE:
    return setFlag(W, Wp, TBSTATE_INDETERMINATE, LOWORD(L) != 0);
  case TB_ISBUTTONENABLED:
    return isFlag(W, Wp, TBSTATE_ENABLED);
  case TB_ISBUTTONCHECKED:
    return isFlag(W, Wp, TBSTATE_CHECKED);
  case TB_ISBUTTONPRESSED:
    return isFlag(W, Wp, TBSTATE_PRESSED);
  case TB_ISBUTTONHIDDEN:
    return isFlag(W, Wp, TBSTATE_HIDDEN);
  case TB_ISBUTTONINDETERMINATE:
    return isFlag(W, Wp, TBSTATE_INDETERMINATE);
  case TB_GETSTATE: {
    auto S = states().get(W);
    const int Index = commandIndex(*S, Wp);
    // -1 keeps an unknown command apart from a button whose state is 0.
    return Index < 0 ? -1 : S->Buttons[Index].State;
  }
  case TB_SETSTATE: {
    auto S = states().get(W);
    const int Index = commandIndex(*S, Wp);
    if (Index < 0)
      return FALSE;
    // XOR leaves the bits that differ, so this is true only when the hidden bit flips. The new
    // state replaces the old one whole: bits the caller leaves out are cleared.
    const bool Visibility = (S->Buttons[Index].State ^ LOWORD(L)) & TBSTATE_HIDDEN;
    S->Buttons[Index].State = static_cast<BYTE>(LOWORD(L));
    S.reset();
    if (Visibility)
      changed(W);
    else
      InvalidateRect(W, nullptr, TRUE);
    return TRUE;
  }
  case TB_SETBITMAPSIZE: {
    auto S = states().get(W);
    S->BitmapW = std::max(1, static_cast<int>(LOWORD(L)));
    S->BitmapH = std::max(1, static_cast<int>(HIWORD(L)));
    // Buttons grow to fit the image and its padding but do not shrink: 24 by 24 images turn
    // default buttons into 31 by 31.
    S->ButtonW = std::max(S->ButtonW, S->BitmapW + ButtonPadW);
    S->ButtonH = std::max(S->ButtonH, S->BitmapH + ButtonPadH);
    return TRUE;
  }
  case TB_SETBUTTONSIZE: {
    auto S = states().get(W);
    S->ButtonW = std::max(1, static_cast<int>(LOWORD(L)));
    S->ButtonH = std::max(1, static_cast<int>(HIWORD(L)));
    S.reset();
    changed(W);
    return TRUE;
  }
  case TB_SETIMAGELIST: {
    auto S = states().get(W);
    HIMAGELIST Old = S->Images;
    S->Images = reinterpret_cast<HIMAGELIST>(L);
    S.reset();
    InvalidateRect(W, nullptr, TRUE);
    // The previous list goes back to the caller, who still owns it. Setting a null list returns
    // drawing to the strips.
    return reinterpret_cast<LRESULT>(Old);
  }
  case TB_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(states().get(W)->Images);
  case TB_GETBUTTONSIZE: {
    auto S = states().get(W);
    return MAKELONG(S->ButtonW, S->ButtonH);
  }
  case TB_AUTOSIZE:
    place(W);
    return 0;
  case WM_SIZE:
    place(W);
    return 0;
  case TB_GETTOOLTIPS:
    return reinterpret_cast<LRESULT>(states().get(W)->Tooltip);
  case TB_SETTOOLTIPS:
    states().get(W)->Tooltip = reinterpret_cast<HWND>(Wp);
    updateTools(W);
    return 0;
  case WM_LBUTTONDOWN:
  // In a quick series of clicks the second press can arrive as a double click; treating it as a
  // press makes each click count.
  case WM_LBUTTONDBLCLK: {
    auto S = states().get(W);
    const int Index = buttonAt(*S, POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)});
    if (Index < 0 || !(S->Buttons[Index].State & TBSTATE_ENABLED))
      return 0;
    S->Pressing = Index;
    S->Buttons[Index].State |= TBSTATE_PRESSED;
    S.reset();
    // With the capture, the release arrives here even when the pointer has left the toolbar.
    SetCapture(W);
    InvalidateRect(W, nullptr, TRUE);
    return 0;
  }
  case WM_MOUSEMOVE: {
    auto S = states().get(W);
    if (S->Pressing < 0)
      return 0;
    // Pressed only while the pointer stays on it.
    const bool Over = buttonAt(*S, POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)}) == S->Pressing;
    Button &B = S->Buttons[S->Pressing];
    const BYTE Before = B.State;
    B.State = static_cast<BYTE>(Over ? (B.State | TBSTATE_PRESSED) : (B.State & ~TBSTATE_PRESSED));
    if (B.State != Before)
      InvalidateRect(W, nullptr, TRUE);
    return 0;
  }
  case WM_LBUTTONUP: {
    auto S = states().get(W);
    const int Index = S->Pressing;
    if (Index < 0)
      return 0;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler then
    // finds no press to cancel.
    S->Pressing = -1;
    S->Buttons[Index].State &= static_cast<BYTE>(~TBSTATE_PRESSED);
    const bool Over = buttonAt(*S, POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)}) == Index;
    S.reset();
    ReleaseCapture();
    InvalidateRect(W, nullptr, TRUE);
    // Last, because the parent's handler may destroy the toolbar. Letting go elsewhere sends no
    // command.
    if (Over)
      click(W, Index);
    return 0;
  }
  case WM_CAPTURECHANGED: {
    auto S = states().get(W);
    // Another window took the capture, so the press is dropped without a command.
    if (S->Pressing >= 0 && reinterpret_cast<HWND>(L) != W) {
      S->Buttons[S->Pressing].State &= static_cast<BYTE>(~TBSTATE_PRESSED);
      S->Pressing = -1;
      InvalidateRect(W, nullptr, TRUE);
    }
    return 0;
  }
  case WM_SETFONT:
  case WM_GETFONT:
    return fontMessage(W, Message, Wp, L, states().get(W)->Font);
  case WM_ERASEBKGND:
    // Reports the background as erased; paint covers it all, which avoids a flicker.
    return 1;
  case WM_PAINT:
    return paintWhole(W, paint);
  default:
    return DefWindowProc(W, Message, Wp, L);
  }
}

} // namespace tavisk::comctl
