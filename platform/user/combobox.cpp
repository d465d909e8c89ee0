// "ComboBox": a field (an edit field, or the chosen text of a drop-down
// list) over a list box. Its list is a child list box; a drop-down's list
// shows below the field while dropped, the combo box growing to hold it.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/user/internal/control_state.h"
#include "platform/user/internal/system_classes.h"

#include <algorithm>
#include <string>

namespace tavisk::user {

namespace {

// The children's control ids, by which WM_COMMAND tells the list's notifications from the edit
// field's.
constexpr int ListId = 1000, EditId = 1001;
constexpr int ButtonWidth = 16;

// Kept for each combo box window in states() and dropped at WM_NCDESTROY. A null Edit is how the
// code recognises a field that shows chosen text instead of an edit control.
struct ComboState {
  HWND List = nullptr;
  HWND Edit = nullptr; // none for a drop-down list
  int FieldHeight = 0;
  int DroppedHeight = 0; // the whole height, field and list, when dropped
  bool Dropped = false;
  // Set only when the combo box itself keeps the focus, that is, without an edit field; paint
  // highlights the chosen text by it.
  bool Focused = false;
  HFONT Font = nullptr;
};

ControlStates<ComboState> &states() {
  static auto *S = new ControlStates<ComboState>; // never destroyed
  return *S;
}

// The two low style bits hold the kind as a number (simple 1, drop-down 2, drop-down list 3), so
// compare the result for equality rather than testing bits.
DWORD kindOf(HWND W) { return styleOf(W) & 0x3; }

int width(HWND W) {
  RECT R;
  GetClientRect(W, &R);
  return R.right;
}

// Shows the chosen item in the field.
void showChoice(HWND Combo, ComboState &S) {
  // Negative when nothing is chosen; the text then stays empty and the field is cleared.
  const int Index = static_cast<int>(SendMessage(S.List, LB_GETCURSEL, 0, 0));
  std::string Text;
  if (Index >= 0) {
    // LB_GETTEXT also writes a terminating zero, so one more byte is reserved and then cut off:
    // "Red" has length 3, is read into 4 bytes and ends as 3.
    Text.resize(static_cast<size_t>(SendMessage(S.List, LB_GETTEXTLEN, Index, 0)) + 1);
    SendMessage(S.List, LB_GETTEXT, Index, reinterpret_cast<LPARAM>(Text.data()));
    Text.resize(Text.size() - 1);
  }
  if (S.Edit) {
    SendMessage(S.Edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text.c_str()));
    SendMessage(S.Edit, EM_SETSEL, 0, -1);
  } else {
    // Without an edit field the choice becomes the combo box's own window text, which paint reads
    // back.
    DefWindowProc(Combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text.c_str()));
  }
  InvalidateRect(Combo, nullptr, FALSE);
}

// Does nothing for a simple combo box or when the list is already in the wanted state, so the
// parent hears CBN_DROPDOWN and CBN_CLOSEUP only for real changes.
void drop(HWND Combo, ComboState &S, bool Down) {
  if (kindOf(Combo) == CBS_SIMPLE || S.Dropped == Down)
    return;
  // Sent while the list is still hidden, so the parent can fill it before it shows.
  if (Down)
    notifyParent(Combo, CBN_DROPDOWN);
  S.Dropped = Down;
  // The list is a child and is clipped to the combo box, so the combo box itself must grow to show
  // it. Going down also raises it above its siblings, which it may now overlap; going up leaves
  // the order alone.
  SetWindowPos(Combo, Down ? HWND_TOP : nullptr, 0, 0, width(Combo),
               Down ? S.DroppedHeight : S.FieldHeight,
               SWP_NOMOVE | SWP_NOACTIVATE | (Down ? 0 : SWP_NOZORDER));
  ShowWindow(S.List, Down ? SW_SHOWNA : SW_HIDE);
  if (!Down)
    notifyParent(Combo, CBN_CLOSEUP);
  InvalidateRect(Combo, nullptr, FALSE);
}

// Closes a dropped list: Enter or a click on an item keeps what it chose,
// Esc and the focus leaving say so to the parent.
void closeUp(HWND Combo, ComboState &S, bool Chosen) {
  if (!S.Dropped)
    return;
  // The parent learns how the choice ended before drop sends CBN_CLOSEUP.
  notifyParent(Combo, Chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
  drop(Combo, S, false);
}

// Keys that mean something to a dropped list, from the combo box's own
// field or from its edit field.
bool dropKey(HWND Combo, ComboState &S, WPARAM Key) {
  // Both keys count as handled even when the list is up; closeUp then does nothing.
  if (Key == VK_RETURN || Key == VK_ESCAPE) {
    closeUp(Combo, S, Key == VK_RETURN);
    return true;
  }
  return false;
}

void selectBy(HWND Combo, ComboState &S, int Step) {
  const int Count = static_cast<int>(SendMessage(S.List, LB_GETCOUNT, 0, 0));
  if (Count == 0)
    return;
  const int Current = static_cast<int>(SendMessage(S.List, LB_GETCURSEL, 0, 0));
  // With nothing chosen, either direction picks the first item. Otherwise the step stops at the
  // ends: with 5 items, going down from 4 gives 5, clamped to 4, and the parent is not notified.
  const int Next = std::clamp(Current < 0 ? 0 : Current + Step, 0, Count - 1);
  if (Next == Current)
    return;
  SendMessage(S.List, LB_SETCURSEL, Next, 0);
  showChoice(Combo, S);
  notifyParent(Combo, CBN_SELCHANGE);
}

// Makes the children at the full height the window was created with, then shrinks a drop-down to
// its field.
void create(HWND Combo, const CREATESTRUCT &C) {
  auto S = states().get(Combo);
  const DWORD Style = static_cast<DWORD>(C.style), Kind = Style & 0x3;
  RECT Client;
  GetClientRect(Combo, &Client);
  S->FieldHeight = 21;
  // The created height is the dropped height, with at least 20 pixels for the list. A client
  // height of 120 gives a list 99 high below the 21 of the field; a height of 10 is raised to 41.
  S->DroppedHeight = std::max<int>(Client.bottom, S->FieldHeight + 20);
  DWORD ListStyle = WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
  if (Style & CBS_SORT)
    ListStyle |= LBS_SORT;
  if (Style & CBS_OWNERDRAWFIXED)
    ListStyle |= LBS_OWNERDRAWFIXED;
  // Other kinds start with the list hidden, and drop shows it.
  if (Kind == CBS_SIMPLE)
    ListStyle |= WS_VISIBLE;
  S->List = CreateWindowEx(0, "ListBox", "", ListStyle, 0, S->FieldHeight, Client.right,
                           S->DroppedHeight - S->FieldHeight, Combo,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(ListId)), C.hInstance, nullptr);
  if (Kind != CBS_DROPDOWNLIST) {
    DWORD EditStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    if (Style & CBS_UPPERCASE)
      EditStyle |= ES_UPPERCASE;
    if (Style & CBS_LOWERCASE)
      EditStyle |= ES_LOWERCASE;
    // Leaves room for the arrow button that paint draws: at a width of 100 the edit field ends at
    // 82, where the button begins. Change both together.
    const int Right = Kind == CBS_SIMPLE ? Client.right : Client.right - ButtonWidth - 2;
    S->Edit = CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", C.lpszName ? C.lpszName : "", EditStyle, 0, 0,
                             Right, S->FieldHeight, Combo,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(EditId)), C.hInstance,
                             nullptr);
  }
  // A drop-down shows only its field until it drops.
  if (Kind != CBS_SIMPLE)
    SetWindowPos(Combo, nullptr, 0, 0, Client.right, S->FieldHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void paint(HWND Combo, HDC Dc) {
  auto S = states().get(Combo);
  // Only the field is painted here; the list is a window and paints itself.
  RECT Field{0, 0, width(Combo), S->FieldHeight};
  // A disabled field shows the dialog's face and gray text, as a disabled
  // edit field does.
  const bool Enabled = IsWindowEnabled(Combo);
  HBRUSH Brush = controlColors(Combo, Dc, Enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  if (kindOf(Combo) == CBS_DROPDOWNLIST) {
    FillRect(Dc, &Field, Brush);
    DrawEdge(Dc, &Field, EDGE_SUNKEN, BF_RECT);
    RECT Text{Field.left + 3, Field.top + 2, Field.right - ButtonWidth - 4, Field.bottom - 2};
    char Chosen[256];
    const int Length = GetWindowText(Combo, Chosen, sizeof Chosen);
    // Old stays null when no font was set, so the restore below is skipped.
    HGDIOBJ Old = S->Font ? SelectObject(Dc, S->Font) : nullptr;
    if (!Enabled) {
      SetTextColor(Dc, GetSysColor(COLOR_GRAYTEXT));
    } else if (S->Focused && !S->Dropped) {
      FillRect(Dc, &Text, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(Dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      DrawFocusRect(Dc, &Text);
    }
    SetBkMode(Dc, TRANSPARENT);
    RECT Label = Text;
    Label.left += 1;
    // DT_NOPREFIX shows an '&' in an item as it is, not as an underline.
    DrawText(Dc, Chosen, Length, &Label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (Old)
      SelectObject(Dc, Old);
  } else {
    FillRect(Dc, &Field, GetSysColorBrush(COLOR_BTNFACE));
  }
  if (kindOf(Combo) != CBS_SIMPLE) {
    RECT Button{Field.right - ButtonWidth - 2, Field.top + 2, Field.right - 2, Field.bottom - 2};
    DrawFrameControl(Dc, &Button, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (S->Dropped ? DFCS_PUSHED | DFCS_FLAT : 0) |
                         (Enabled ? 0 : DFCS_INACTIVE));
  }
}

// Passes a message on to the list. Other results, LB_ERR included, return unchanged; LB_ERR and
// CB_ERR are both -1.
LRESULT toList(ComboState &S, UINT Message, WPARAM W, LPARAM L) {
  const LRESULT R = SendMessage(S.List, Message, W, L);
  return R == LB_ERRSPACE ? CB_ERRSPACE : R;
}

} // namespace

LRESULT CALLBACK comboBoxProc(HWND Combo, UINT Message, WPARAM W, LPARAM L) {
  auto S = states().get(Combo);
  switch (Message) {
  case WM_CREATE:
    create(Combo, *reinterpret_cast<const CREATESTRUCT *>(L));
    // -1 makes the window's creation fail, since nothing here works without the list.
    return S->List ? 0 : -1;
  case WM_NCDESTROY:
    states().drop(Combo);
    return DefWindowProc(Combo, Message, W, L);
  case WM_GETDLGCODE: {
    // While the list is down, Enter and Esc are the list's, not the dialog's.
    const auto *Msg = reinterpret_cast<const MSG *>(L);
    // The dialog manager then leaves the arrows to this control instead of moving to another one
    // of the group. L is null when only the general code is asked, hence the test of Msg.
    UINT Code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (S->Dropped && Msg && (Msg->message == WM_KEYDOWN || Msg->message == WM_CHAR) &&
        (Msg->wParam == VK_RETURN || Msg->wParam == VK_ESCAPE))
      Code |= DLGC_WANTMESSAGE;
    return Code;
  }
  case CB_ADDSTRING: return toList(*S, LB_ADDSTRING, W, L);
  case CB_INSERTSTRING: return toList(*S, LB_INSERTSTRING, W, L);
  case CB_DELETESTRING: return toList(*S, LB_DELETESTRING, W, L);
  case CB_GETCOUNT: return toList(*S, LB_GETCOUNT, W, L);
  case CB_GETCURSEL: return toList(*S, LB_GETCURSEL, W, L);
  case CB_GETLBTEXT: return toList(*S, LB_GETTEXT, W, L);
  case CB_GETLBTEXTLEN: return toList(*S, LB_GETTEXTLEN, W, L);
  case CB_FINDSTRING: return toList(*S, LB_FINDSTRING, W, L);
  case CB_FINDSTRINGEXACT: return toList(*S, LB_FINDSTRINGEXACT, W, L);
  case CB_GETITEMDATA: return toList(*S, LB_GETITEMDATA, W, L);
  case CB_SETITEMDATA: return toList(*S, LB_SETITEMDATA, W, L);
  case CB_GETITEMHEIGHT: return toList(*S, LB_GETITEMHEIGHT, 0, 0);
  case CB_SETITEMHEIGHT: return toList(*S, LB_SETITEMHEIGHT, 0, L);
  case CB_RESETCONTENT:
    SendMessage(S->List, LB_RESETCONTENT, 0, 0);
    // The list has no choice left, so this clears the field.
    showChoice(Combo, *S);
    return CB_OKAY;
  // A choice made by the program updates the field but sends no CBN_SELCHANGE; that is kept for
  // choices by the user.
  case CB_SETCURSEL: {
    const LRESULT R = SendMessage(S->List, LB_SETCURSEL, W, 0);
    showChoice(Combo, *S);
    return R;
  }
  case CB_SELECTSTRING: {
    const LRESULT R = SendMessage(S->List, LB_SELECTSTRING, W, L);
    if (R != LB_ERR)
      showChoice(Combo, *S);
    return R;
  }
  case CB_SHOWDROPDOWN:
    drop(Combo, *S, W != 0);
    return TRUE;
  case CB_GETDROPPEDSTATE:
    return S->Dropped;
  case CB_GETDROPPEDCONTROLRECT: {
    if (!L)
      return CB_ERR;
    RECT R;
    GetWindowRect(Combo, &R);
    // The dropped extent is given even while the list is up: a top of 100 and a dropped height of
    // 120 give a bottom of 220.
    R.bottom = R.top + S->DroppedHeight;
    *reinterpret_cast<RECT *>(L) = R;
    return TRUE;
  }
  case CB_LIMITTEXT:
    return S->Edit ? SendMessage(S->Edit, EM_LIMITTEXT, W, 0) : CB_ERR;
  case CB_GETEDITSEL:
    return S->Edit ? SendMessage(S->Edit, EM_GETSEL, W, L) : CB_ERR;
  case CB_SETEDITSEL:
    // Start and end come packed in the low and high words. The casts to short keep the sign, so
    // 0xFFFF arrives as -1 and a range of 0 to -1 selects all the text.
    return S->Edit ? (SendMessage(S->Edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(L))),
                                  static_cast<short>(HIWORD(L))),
                      TRUE)
                   : CB_ERR;
  case WM_SETTEXT:
    if (S->Edit)
      return SendMessage(S->Edit, WM_SETTEXT, W, L);
    return DefWindowProc(Combo, Message, W, L);
  case WM_GETTEXT:
  case WM_GETTEXTLENGTH:
    if (S->Edit)
      return SendMessage(S->Edit, Message, W, L);
    return DefWindowProc(Combo, Message, W, L);
  // The children report to the combo box, which passes their news on to its own parent under CBN_
  // codes.
  case WM_COMMAND: {
    const WORD Code = HIWORD(W), Id = LOWORD(W);
    if (Id == EditId && Code == EN_CHANGE)
      notifyParent(Combo, CBN_EDITCHANGE);
    else if (Id == EditId && Code == EN_UPDATE)
      notifyParent(Combo, CBN_EDITUPDATE);
    else if (Id == EditId && Code == EN_KILLFOCUS)
      closeUp(Combo, *S, false); // nothing else in the combo box takes the focus
    else if (Id == ListId && Code == LBN_SELCHANGE) {
      // The order matters to the parent: the field has the new text and the list is closed before
      // CBN_SELCHANGE arrives. As the list is already up when the focus moves, closeUp cannot
      // report the choice as cancelled.
      showChoice(Combo, *S);
      if (S->Dropped) {
        notifyParent(Combo, CBN_SELENDOK);
        drop(Combo, *S, false);
        if (S->Edit)
          SetFocus(S->Edit);
        else
          SetFocus(Combo);
      }
      notifyParent(Combo, CBN_SELCHANGE);
    } else if (Id == ListId && Code == LBN_DBLCLK)
      notifyParent(Combo, CBN_DBLCLK);
    return 0;
  }
  case WM_KEYDOWN:
    if (W == VK_F4 || (W == VK_DOWN && (GetKeyState(VK_MENU) & 0x8000))) {
      drop(Combo, *S, !S->Dropped);
      return 0;
    }
    if (W == VK_UP || W == VK_DOWN) {
      selectBy(Combo, *S, W == VK_UP ? -1 : 1);
      return 0;
    }
    dropKey(Combo, *S, W);
    return 0;
  case WM_SYSKEYDOWN:
    if (W == VK_DOWN || W == VK_UP) {
      drop(Combo, *S, !S->Dropped);
      return 0;
    }
    // Other Alt combinations keep their default meaning.
    return DefWindowProc(Combo, Message, W, L);
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: // a second click soon after the first closes what the first opened
    SetFocus(S->Edit ? S->Edit : Combo);
    // The window may reach below the field while dropped; only a click on the field toggles the
    // list.
    if (GET_Y_LPARAM(L) < S->FieldHeight)
      drop(Combo, *S, !S->Dropped);
    return 0;
  case WM_SETFOCUS:
    if (S->Edit) {
      SetFocus(S->Edit);
      return 0;
    }
    S->Focused = true;
    InvalidateRect(Combo, nullptr, FALSE);
    notifyParent(Combo, CBN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    // Focus going elsewhere (Tab, a click on another control, another list
    // opening) takes the list up; going into the edit field does not.
    if (!S->Edit || reinterpret_cast<HWND>(W) != S->Edit)
      closeUp(Combo, *S, false);
    S->Focused = false;
    InvalidateRect(Combo, nullptr, FALSE);
    notifyParent(Combo, CBN_KILLFOCUS);
    return 0;
  case WM_SETFONT:
    // Only the handle is kept, and it is never deleted here: the font stays its creator's and must
    // outlive its use by this control.
    S->Font = reinterpret_cast<HFONT>(W);
    for (HWND Child : {S->List, S->Edit})
      if (Child)
        SendMessage(Child, WM_SETFONT, W, L);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(S->Font);
  case WM_ENABLE:
    // The field of a drop-down is its edit control, which goes with it.
    if (S->Edit)
      EnableWindow(S->Edit, static_cast<BOOL>(W));
    InvalidateRect(Combo, nullptr, FALSE);
    return 0;
  case WM_ERASEBKGND:
    // Claims the background is erased, because paint fills the whole field itself.
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(Combo, &Paint);
    if (Dc)
      paint(Combo, Dc);
    EndPaint(Combo, &Paint);
    return 0;
  }
  default:
    return DefWindowProc(Combo, Message, W, L);
  }
}

} // namespace tavisk::user
