// The list view's notifications to its parent, the texts and images the
// parent supplies, and item state changes in the order the parent sees them.
#include "platform/comctl/internal/list_view_state.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tavisk::comctl {

using tavisk::user::styleOf;

// One table for the process, made at the first call; left alive, it still serves windows handled
// while the process exits.
tavisk::user::ControlStates<ListViewState> &listStates() {
  static auto *S = new tavisk::user::ControlStates<ListViewState>; // never destroyed
  return *S;
}

// Finds an item again after a notification, when its index may have changed but its Id has not.
// The hint makes the usual case one comparison; -1 means the item is gone.
int indexOfId(const ListViewState &S, uint64_t Id, int Hint) {
  if (validItem(S, Hint) && S.Items[static_cast<size_t>(Hint)].Id == Id)
    return Hint;
  for (int I = 0; I < itemCount(S); ++I)
    if (S.Items[static_cast<size_t>(I)].Id == Id)
      return I;
  return -1;
}

// The send is synchronous, and the parent may change the list before it returns, so references
// into S.Items must not be used afterwards. With no parent the answer is 0, which refuses nothing
// and asks for nothing. Header must be the first member of any larger structure, since the parent
// casts the same address back.
LRESULT sendNotify(HWND List, NMHDR &Header, UINT Code) {
  Header.hwndFrom = List;
  Header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(List));
  Header.code = Code;
  HWND Parent = GetParent(List);
  if (!Parent)
    return 0;
  return SendMessage(Parent, WM_NOTIFY, Header.idFrom, reinterpret_cast<LPARAM>(&Header));
}

LRESULT notifyItem(HWND List, UINT Code, int Index, int SubItem, POINT At) {
  auto S = listStates().get(List);
  NMLISTVIEW N{};
  N.iItem = Index;
  N.iSubItem = SubItem;
  N.ptAction = At;
  if (validItem(*S, Index))
    N.lParam = S->Items[static_cast<size_t>(Index)].Param;
  return sendNotify(List, N.hdr, Code);
}

std::string cellText(HWND List, ListViewState &S, int Index, int SubItem) {
  if (!validItem(S, Index) || SubItem < 0)
    return {};
  const ListItem &It = S.Items[static_cast<size_t>(Index)];
  if (static_cast<size_t>(SubItem) >= It.Cells.size())
    return {};
  if (!It.Cells[static_cast<size_t>(SubItem)].Callback)
    return It.Cells[static_cast<size_t>(SubItem)].Text;
  // Copied before the send, as It may dangle after it.
  const uint64_t Id = It.Id;
  char Buffer[260] = {};
  NMLVDISPINFO Info{};
  Info.item.mask = LVIF_TEXT;
  Info.item.iItem = Index;
  Info.item.iSubItem = SubItem;
  Info.item.pszText = Buffer;
  Info.item.cchTextMax = sizeof Buffer;
  Info.item.lParam = It.Param;
  sendNotify(List, Info.hdr, LVN_GETDISPINFO);
  // The parent may point at its own text instead of filling the buffer.
  std::string Text;
  // LPSTR_TEXTCALLBACK is a marker, not a pointer to text. The length is bounded too: 259
  // characters in Buffer, 4096 in the parent's own text.
  if (Info.item.pszText && Info.item.pszText != LPSTR_TEXTCALLBACK)
    Text.assign(Info.item.pszText, strnlen(Info.item.pszText, Info.item.pszText == Buffer
                                                                  ? sizeof Buffer - 1
                                                                  : 4096));
  // The parent asked to have the text kept, so the cell stops being a callback and is not asked
  // for again. The item is found by Id, and its cells are counted again.
  if (Info.item.mask & LVIF_DI_SETITEM) {
    const int Now = indexOfId(S, Id, Index);
    if (Now >= 0 && static_cast<size_t>(SubItem) < S.Items[static_cast<size_t>(Now)].Cells.size())
      S.Items[static_cast<size_t>(Now)].Cells[static_cast<size_t>(SubItem)] = Cell{Text, false};
  }
  return Text;
}

int itemImage(HWND List, ListViewState &S, int Index) {
  if (!validItem(S, Index))
    return -1;
  const ListItem &It = S.Items[static_cast<size_t>(Index)];
  if (It.Image != I_IMAGECALLBACK)
    return It.Image;
  const uint64_t Id = It.Id;
  NMLVDISPINFO Info{};
  Info.item.mask = LVIF_IMAGE;
  Info.item.iItem = Index;
  Info.item.lParam = It.Param;
  // A parent that fills in nothing leaves -1, which drawImage takes as no image.
  Info.item.iImage = -1;
  sendNotify(List, Info.hdr, LVN_GETDISPINFO);
  if (Info.item.mask & LVIF_DI_SETITEM) {
    const int Now = indexOfId(S, Id, Index);
    if (Now >= 0)
      S.Items[static_cast<size_t>(Now)].Image = Info.item.iImage;
  }
  return Info.item.iImage;
}

namespace {

// Repaints the whole client area, not one item.
void invalidateItem(HWND List) { InvalidateRect(List, nullptr, TRUE); }

// One item's change, told before (may be refused) and after.
bool changeOne(HWND List, ListViewState &S, int Index, UINT State, UINT Mask) {
  if (!validItem(S, Index))
    return false;
  const UINT Old = S.Items[static_cast<size_t>(Index)].State;
  // Only the bits in Mask change: an item focused and selected (3), with Mask selected (2) and
  // State 0, becomes 1 and keeps the focus.
  const UINT New = (Old & ~Mask) | (State & Mask);
  if (New == Old)
    return true;
  const uint64_t Id = S.Items[static_cast<size_t>(Index)].Id;
  NMLISTVIEW N{};
  N.iItem = Index;
  N.uNewState = New;
  N.uOldState = Old;
  N.uChanged = LVIF_STATE;
  N.lParam = S.Items[static_cast<size_t>(Index)].Param;
  if (sendNotify(List, N.hdr, LVN_ITEMCHANGING))
    return false;
  // The parent may have moved or removed items while deciding.
  Index = indexOfId(S, Id, Index);
  if (Index < 0)
    return false;
  ListItem &It = S.Items[static_cast<size_t>(Index)];
  // Read again, because the parent may have changed the state while handling LVN_ITEMCHANGING; the
  // parent is then told this value as the old one.
  const UINT Before = It.State;
  It.State = (Before & ~Mask) | (State & Mask);
  // S.Focus follows the flag; taking the flag from an item that is not S.Focus leaves it alone.
  if (Mask & LVIS_FOCUSED) {
    if (It.State & LVIS_FOCUSED)
      S.Focus = Index;
    else if (S.Focus == Index)
      S.Focus = -1;
  }
  invalidateItem(List);
  N.iItem = Index;
  N.uNewState = It.State;
  N.uOldState = Before;
  N.lParam = It.Param;
  sendNotify(List, N.hdr, LVN_ITEMCHANGED);
  return true;
}

} // namespace

bool changeState(HWND List, ListViewState &S, int Index, UINT State, UINT Mask) {
  if (!validItem(S, Index))
    return false;
  const uint64_t Id = S.Items[static_cast<size_t>(Index)].Id;
  // One focused item: the old one loses it first.
  if ((Mask & State & LVIS_FOCUSED) && validItem(S, S.Focus) && S.Focus != Index)
    changeOne(List, S, S.Focus, 0, LVIS_FOCUSED);
  // One selected item in a single-selection list.
  if ((Mask & State & LVIS_SELECTED) && (styleOf(List) & LVS_SINGLESEL)) {
    for (int I = 0; I < itemCount(S); ++I) {
      if (S.Items[static_cast<size_t>(I)].Id != Id &&
          (S.Items[static_cast<size_t>(I)].State & LVIS_SELECTED))
        changeOne(List, S, I, 0, LVIS_SELECTED);
    }
  }
  // The result speaks for this item alone; if it has gone meanwhile, the index is -1 and changeOne
  // returns false.
  return changeOne(List, S, indexOfId(S, Id, Index), State, Mask);
}

void changeAllStates(HWND List, ListViewState &S, UINT State, UINT Mask, int Except) {
  // 0 stands for nobody skipped, so no item may have the Id 0.
  const uint64_t Skip = validItem(S, Except) ? S.Items[static_cast<size_t>(Except)].Id : 0;
  // Setting the focus on all is dropped, but clearing it is not, as State then lacks the bit.
  if ((Mask & State & LVIS_FOCUSED))
    Mask &= ~LVIS_FOCUSED; // only one item may have the focus
  if ((Mask & State & LVIS_SELECTED) && (styleOf(List) & LVS_SINGLESEL))
    Mask &= ~LVIS_SELECTED;
  // Ids taken first: the parent may change the list between notifications.
  std::vector<std::pair<uint64_t, int>> Ids;
  for (int I = 0; I < itemCount(S); ++I) {
    const ListItem &It = S.Items[static_cast<size_t>(I)];
    if (It.Id != Skip && ((It.State & ~Mask) | (State & Mask)) != It.State)
      Ids.emplace_back(It.Id, I);
  }
  for (const auto &[Id, Was] : Ids)
    changeOne(List, S, indexOfId(S, Id, Was), State, Mask);
}

} // namespace tavisk::comctl
