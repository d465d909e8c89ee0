// Clicks and keys on the list view: the selection as Ctrl and Shift shape
// it, drags begun from an item, clicks and double clicks told to the
// parent, and the label edit a second click on the focused item starts.
#include "platform/comctl/internal/list_view_state.h"

#include <algorithm>
#include <utility>
#include <cctype>
#include <cstdlib>

namespace tavisk::comctl {

using tavisk::user::styleOf;

namespace {

// How far the pointer moves with a button held before a drag begins.
constexpr int DragDistance = 4;
constexpr UINT_PTR EditTimer = 42;

bool multiple(HWND List) { return !(styleOf(List) & LVS_SINGLESEL); }

// Only Index selected and focused: the others lose their selection first.
void selectOnly(HWND List, ListViewState &S, int Index) {
  if (!validItem(S, Index))
    return;
  // The item is followed by its id, not its index: each step below looks the index up again, so a
  // list that changed in between doesn't shift the selection to another item.
  const uint64_t Id = S.Items[static_cast<size_t>(Index)].Id;
  changeAllStates(List, S, 0, LVIS_SELECTED, Index);
  Index = indexOfId(S, Id, Index);
  changeState(List, S, Index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  S.SelectionMark = indexOfId(S, Id, Index);
}

// The items from the selection mark to Index selected, every other one not.
void selectRange(HWND List, ListViewState &S, int Index) {
  // Without a valid mark the range is Index alone. With the mark at 5 and Index 2, From is 2 and
  // To is 5, so items 2 to 5 end up selected.
  const int Mark = validItem(S, S.SelectionMark) ? S.SelectionMark : Index;
  const uint64_t MarkId = S.Items[static_cast<size_t>(Mark)].Id;
  const uint64_t Id = S.Items[static_cast<size_t>(Index)].Id;
  const int From = std::min(Mark, Index), To = std::max(Mark, Index);
  // The differences are gathered before any state changes, as ids with their last known index.
  // Items already in the wanted state get no change at all.
  std::vector<std::pair<uint64_t, int>> Off, On;
  for (int I = 0; I < itemCount(S); ++I) {
    const bool Selected = S.Items[static_cast<size_t>(I)].State & LVIS_SELECTED;
    const bool Wanted = I >= From && I <= To;
    if (Selected != Wanted)
      (Wanted ? On : Off).emplace_back(S.Items[static_cast<size_t>(I)].Id, I);
  }
  for (const auto &[ItemId, Was] : Off)
    changeState(List, S, indexOfId(S, ItemId, Was), 0, LVIS_SELECTED);
  for (const auto &[ItemId, Was] : On)
    changeState(List, S, indexOfId(S, ItemId, Was), LVIS_SELECTED, LVIS_SELECTED);
  changeState(List, S, indexOfId(S, Id, Index), LVIS_FOCUSED, LVIS_FOCUSED);
  // The mark stays on the item the range started from, not on Index. After a range from 5 to 2, a
  // Shift-click on 7 therefore selects 5 to 7.
  S.SelectionMark = indexOfId(S, MarkId, Mark);
}

// A user's move to Index by a click or a key, with the modifiers held.
void choose(HWND List, ListViewState &S, int Index, bool Control, bool Shift, bool ByKey) {
  if (!validItem(S, Index))
    return;
  const uint64_t Id = S.Items[static_cast<size_t>(Index)].Id;
  // A single-selection list ignores both modifiers. Otherwise Shift is tested before Ctrl, so
  // holding both selects a range.
  if (!multiple(List) || (!Control && !Shift)) {
    selectOnly(List, S, Index);
  } else if (Shift) {
    selectRange(List, S, Index);
  } else if (ByKey) {
    changeState(List, S, Index, LVIS_FOCUSED, LVIS_FOCUSED); // Ctrl+arrow moves the focus only
  } else {
    // The XOR gives the opposite of the current selection bit: a selected item yields 0 and loses
    // its selection, an unselected one yields LVIS_SELECTED. The mask below covers both bits, so
    // the item takes the focus either way.
    const UINT Flip = (S.Items[static_cast<size_t>(Index)].State & LVIS_SELECTED) ^ LVIS_SELECTED;
    changeState(List, S, Index, Flip | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    S.SelectionMark = indexOfId(S, Id, Index);
  }
  ensureVisible(List, S, indexOfId(S, Id, Index), false);
}

void notifyActivate(HWND List, UINT Code, const LVHITTESTINFO &Hit, UINT Keys) {
  auto S = listStates().get(List);
  NMITEMACTIVATE N{};
  N.iItem = Hit.iItem;
  N.iSubItem = Hit.iSubItem;
  N.ptAction = Hit.pt;
  N.uKeyFlags = Keys;
  // The hit may be on no item, or its index may have gone out of range since the hit test; lParam
  // then stays zero.
  if (validItem(*S, Hit.iItem))
    N.lParam = S->Items[static_cast<size_t>(Hit.iItem)].Param;
  sendNotify(List, N.hdr, Code);
}

UINT keyFlags(WPARAM W) {
  return ((W & MK_CONTROL) ? 0x0001u : 0u) | ((W & MK_SHIFT) ? 0x0002u : 0u);
}

} // namespace

LRESULT listMouse(HWND List, ListViewState &S, UINT Message, WPARAM W, LPARAM L) {
  // The signed macros matter because, while the mouse is captured, the pointer can be left of or
  // above the window and give negative coordinates.
  const POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
  const bool Control = W & MK_CONTROL, Shift = W & MK_SHIFT;
  switch (Message) {
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN: {
    const bool Right = Message == WM_RBUTTONDOWN;
    KillTimer(List, EditTimer);
    // Taking the focus from an open label edit makes editProc end it, which offers its text to the
    // parent before the hit test below.
    if (GetFocus() != List)
      SetFocus(List);
    const LVHITTESTINFO Hit = hitTest(List, S, P, false);
    S.DownItem = Hit.iItem;
    S.DownAt = P;
    S.DownRight = Right;
    S.EditOnRelease = false;
    if (validItem(S, Hit.iItem)) {
      // The state is read before this press changes anything, so Selected tells whether the item
      // was already selected when the button went down.
      const UINT State = S.Items[static_cast<size_t>(Hit.iItem)].State;
      const bool Selected = State & LVIS_SELECTED;
      if (!Right && !Control && !Shift && (styleOf(List) & LVS_EDITLABELS) &&
          (Hit.flags & LVHT_ONITEMLABEL) && S.Focus == Hit.iItem && Selected &&
          GetFocus() == List)
        S.EditOnRelease = true;
      // A right press on one of several selected items moves only the focus and leaves the
      // selection whole; on an unselected item it replaces the selection.
      if (Right) {
        if (!Selected)
          selectOnly(List, S, Hit.iItem);
        else
          changeState(List, S, Hit.iItem, LVIS_FOCUSED, LVIS_FOCUSED);
      } else if (!(Selected && !Control && !Shift)) {
        choose(List, S, Hit.iItem, Control, Shift, false);
      }
      // A press on a selected item keeps the selection until the release,
      // so several selected items can be dragged together.
    } else if (!Control && !Shift) {
      changeAllStates(List, S, 0, LVIS_SELECTED);
    }
    // With the capture, moves and the release arrive even outside the window. The move and release
    // cases both require it before they act.
    SetCapture(List);
    return 0;
  }
  case WM_MOUSEMOVE: {
    if (GetCapture() != List || !validItem(S, S.DownItem) ||
        !(W & (S.DownRight ? MK_RBUTTON : MK_LBUTTON)))
      return 0;
    // Up to 4 pixels on each axis still counts as a click. From a press at (10, 10), a move to
    // (14, 14) does nothing, while (15, 10) begins a drag.
    if (std::abs(P.x - S.DownAt.x) <= DragDistance && std::abs(P.y - S.DownAt.y) <= DragDistance)
      return 0;
    // DownItem is taken and cleared first, since ReleaseCapture sends WM_CAPTURECHANGED, which
    // resets it, and later moves must not begin a second drag. The parent is given the point of
    // the press, not the current one.
    const int Item = std::exchange(S.DownItem, -1);
    S.EditOnRelease = false;
    ReleaseCapture();
    notifyItem(List, S.DownRight ? LVN_BEGINRDRAG : LVN_BEGINDRAG, Item, 0, S.DownAt);
    return 0;
  }
  case WM_LBUTTONUP:
  case WM_RBUTTONUP: {
    // A release without the capture is dropped, so the end of a drag isn't also reported as a
    // click.
    if (GetCapture() != List)
      return 0;
    const int Down = std::exchange(S.DownItem, -1);
    ReleaseCapture();
    const LVHITTESTINFO Hit = hitTest(List, S, P, true);
    if (Message == WM_LBUTTONUP && validItem(S, Down) && Down == Hit.iItem && !Control && !Shift &&
        (S.Items[static_cast<size_t>(Down)].State & LVIS_SELECTED)) {
      if (S.EditOnRelease)
        SetTimer(List, EditTimer, GetDoubleClickTime(), nullptr);
      else
        selectOnly(List, S, Down); // the deferred part of a press on a selected item
    }
    S.EditOnRelease = false;
    notifyActivate(List, Message == WM_LBUTTONUP ? NM_CLICK : NM_RCLICK, Hit, keyFlags(W));
    return 0;
  }
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK: {
    // The second press of a double click arrives as this message instead of a button-down. No
    // capture is taken here, so the release that follows sends no further click.
    KillTimer(List, EditTimer);
    const LVHITTESTINFO Hit = hitTest(List, S, P, true);
    if (Message == WM_LBUTTONDBLCLK && validItem(S, Hit.iItem))
      choose(List, S, Hit.iItem, Control, Shift, false);
    notifyActivate(List, Message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RDBLCLK, Hit, keyFlags(W));
    return 0;
  }
  case WM_TIMER:
    if (W == EditTimer) {
      // A window timer repeats until it is killed, so it is stopped before the edit opens.
      KillTimer(List, EditTimer);
      if (validItem(S, S.Focus))
        beginEdit(List, S, S.Focus);
    }
    return 0;
  case WM_CAPTURECHANGED:
    // L is the window gaining the capture, null when it is merely released. Forgetting the pressed
    // item keeps later moves from beginning a drag.
    if (reinterpret_cast<HWND>(L) != List) {
      S.DownItem = -1;
      S.EditOnRelease = false;
    }
    return 0;
  default:
    return 0;
  }
}

LRESULT listKey(HWND List, ListViewState &S, WPARAM Key) {
  NMLVKEYDOWN Down{};
  Down.wVKey = static_cast<WORD>(Key);
  // The parent hears of the key before the items are counted, so changes it makes in reply are
  // taken into account. Its answer doesn't stop the key.
  sendNotify(List, Down.hdr, LVN_KEYDOWN);
  const int N = itemCount(S);
  if (N == 0)
    return 0;
  const bool Control = GetKeyState(VK_CONTROL) & 0x8000, Shift = GetKeyState(VK_SHIFT) & 0x8000;
  const bool HasFocus = validItem(S, S.Focus);
  const int From = HasFocus ? S.Focus : 0;
  const Metrics M = metricsOf(List, S);
  // Paging moves one item less than a full page, but at least one. With 10 items per page the step
  // is 9: from item 4 Page Down goes to 13, or to 11 in a list of 12.
  const int Page = std::max(1, countPerPage(List, S, M) - 1);
  int To = -1;
  switch (Key) {
  case VK_UP: To = HasFocus ? neighbour(List, S, From, LVNI_ABOVE) : 0; break;
  case VK_DOWN: To = HasFocus ? neighbour(List, S, From, LVNI_BELOW) : 0; break;
  case VK_LEFT: To = HasFocus ? neighbour(List, S, From, LVNI_TOLEFT) : 0; break;
  case VK_RIGHT: To = HasFocus ? neighbour(List, S, From, LVNI_TORIGHT) : 0; break;
  case VK_HOME: To = 0; break;
  case VK_END: To = N - 1; break;
  case VK_PRIOR: To = std::max(0, From - Page); break;
  case VK_NEXT: To = std::min(N - 1, From + Page); break;
  case VK_SPACE:
    // ByKey is false for Space, since with it Ctrl would only move the focus instead of toggling.
    if (Control && multiple(List))
      choose(List, S, From, true, false, false); // toggles the focused item
    else
      choose(List, S, From, false, Shift, false);
    return 0;
  case VK_F2:
    if ((styleOf(List) & LVS_EDITLABELS) && HasFocus)
      beginEdit(List, S, S.Focus);
    return 0;
  case VK_RETURN: {
    NMHDR Return{};
    sendNotify(List, Return, NM_RETURN);
    return 0;
  }
  default:
    return 0;
  }
  if (To < 0) {
    // With no item to the side, Left and Right scroll the report view sideways by one row height.
    if (viewOf(List) == LVS_REPORT && (Key == VK_LEFT || Key == VK_RIGHT))
      scrollBy(List, S, Key == VK_LEFT ? -M.RowHeight : M.RowHeight, 0);
    return 0;
  }
  choose(List, S, To, Control, Shift, true);
  return 0;
}

LRESULT listChar(HWND List, ListViewState &S, WPARAM Char) {
  // A typed letter goes to the next item whose label begins with it.
  if (Char < 0x21 || Char > 0x7E)
    return 0;
  const int N = itemCount(S);
  // The search starts after the focused item and wraps, so repeating a letter steps through its
  // matches. With 5 items and the focus on 3 the order is 4, 0, 1, 2, 3.
  const int Start = validItem(S, S.Focus) ? S.Focus + 1 : 0;
  const int Wanted = std::tolower(static_cast<int>(Char));
  for (int Step = 0; Step < N; ++Step) {
    const int I = (Start + Step) % N;
    const std::string Text = cellText(List, S, I, 0);
    if (!Text.empty() && std::tolower(static_cast<unsigned char>(Text[0])) == Wanted) {
      choose(List, S, I, false, false, true);
      return 0;
    }
    // N was read once at the start, so the search stops if the list has since become too short for
    // I.
    if (!validItem(S, I))
      return 0;
  }
  return 0;
}

} // namespace tavisk::comctl
