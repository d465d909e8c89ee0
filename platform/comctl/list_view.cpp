// "SysListView32": items with sub-items, images, states and data, shown as
// a report under a header, a list, small icons or large icons.
#include "platform/comctl/internal/header.h"
#include "platform/comctl/internal/list_view_state.h"

#include <algorithm>
#include <utility>
#include <cstring>
#include <strings.h>

namespace tavisk::comctl {

using tavisk::user::styleOf;

namespace {

// Goes through the signed type so that a -1 sent as WPARAM arrives as -1, which several messages
// use for "all items" or "before the first".
int indexArg(WPARAM W) { return static_cast<int>(static_cast<intptr_t>(W)); }

// Cuts to Size - 1 characters and always terminates: "Report" into 4 bytes gives "Rep". A null
// buffer or a size below 1 is left alone.
void copyText(const std::string &Text, LPSTR Out, int Size) {
  if (!Out || Size <= 0)
    return;
  const size_t N = std::min(Text.size(), static_cast<size_t>(Size - 1));
  std::memcpy(Out, Text.data(), N);
  Out[N] = 0;
}

// LPSTR_TEXTCALLBACK is a marker and not a readable string, so it is compared before the pointer
// is used as text. A null pointer gives an empty cell.
Cell cellFrom(LPCSTR Text) {
  if (Text == LPSTR_TEXTCALLBACK)
    return Cell{{}, true};
  return Cell{Text ? Text : "", false};
}

// Takes LVIS_FOCUSED from the other items but does not set it on Index; the caller's item must
// already carry the bit. No notification is sent.
void setFocusIndex(ListViewState &S, int Index) {
  for (int I = 0; I < itemCount(S); ++I)
    if (I != Index)
      S.Items[static_cast<size_t>(I)].State &= ~LVIS_FOCUSED;
  S.Focus = Index;
}

// Fills the parts named in the mask. Getting the text or the image may ask the parent, whose code
// can change the list, so the index is checked again after each.
LRESULT getItem(HWND List, ListViewState &S, LVITEM *Item) {
  if (!Item || !validItem(S, Item->iItem) || Item->iSubItem < 0)
    return FALSE;
  const int Index = Item->iItem;
  if (Item->mask & LVIF_TEXT)
    copyText(cellText(List, S, Index, Item->iSubItem), Item->pszText, Item->cchTextMax);
  if (!validItem(S, Index))
    return FALSE;
  if (Item->mask & LVIF_IMAGE)
    Item->iImage = Item->iSubItem == 0 ? itemImage(List, S, Index) : -1;
  if (!validItem(S, Index))
    return FALSE;
  // The reference is taken only after the last call that may reach the parent, because inserting
  // or removing items could leave it dangling.
  const ListItem &It = S.Items[static_cast<size_t>(Index)];
  if (Item->mask & LVIF_PARAM)
    Item->lParam = It.Param;
  // Bits outside stateMask come back as 0.
  if (Item->mask & LVIF_STATE)
    Item->state = It.State & Item->stateMask;
  if (Item->mask & LVIF_INDENT)
    Item->iIndent = 0;
  return TRUE;
}

// Stores text, image and data without asking the parent; only the state change at the end can be
// refused, and by then the other parts are already stored.
LRESULT setItem(HWND List, ListViewState &S, const LVITEM *Item) {
  if (!Item || !validItem(S, Item->iItem) || Item->iSubItem < 0 || Item->iSubItem > 255)
    return FALSE;
  ListItem &It = S.Items[static_cast<size_t>(Item->iItem)];
  if (Item->mask & LVIF_TEXT) {
    // An item holds only as many cells as were needed so far. Writing sub-item 3 of an item with
    // just a label grows it to four cells, with 1 and 2 empty; the limit of 255 bounds this
    // growth.
    if (It.Cells.size() <= static_cast<size_t>(Item->iSubItem))
      It.Cells.resize(static_cast<size_t>(Item->iSubItem) + 1);
    It.Cells[static_cast<size_t>(Item->iSubItem)] = cellFrom(Item->pszText);
  }
  // Image and data belong to the item as a whole, so they are ignored when a sub-item is
  // addressed.
  if (Item->iSubItem == 0) {
    if (Item->mask & LVIF_IMAGE)
      It.Image = Item->iImage;
    if (Item->mask & LVIF_PARAM)
      It.Param = Item->lParam;
  }
  InvalidateRect(List, nullptr, TRUE);
  // The state comes last because changeState notifies the parent, which may alter the list; the
  // reference to the item is not used after this.
  if ((Item->mask & LVIF_STATE) && Item->iSubItem == 0)
    return changeState(List, S, Item->iItem, Item->state, Item->stateMask) ? TRUE : FALSE;
  return TRUE;
}

// Where a new item goes in a list sorted by its labels.
int sortedPosition(HWND List, ListViewState &S, const std::string &Text) {
  const bool Descending = styleOf(List) & LVS_SORTDESCENDING;
  int Low = 0, High = itemCount(S);
  // Binary search that passes over equal labels, so a new item lands after those with the same
  // text. With a, b, b, c and a new b, the middle is 2 (equal, Low becomes 3), then 3 (greater,
  // High becomes 3), and the answer is 3. The list must already be in this order.
  while (Low < High) {
    const int Middle = (Low + High) / 2;
    const int Order = strcasecmp(S.Items[static_cast<size_t>(Middle)].Cells[0].Text.c_str(),
                                 Text.c_str());
    if (Descending ? Order >= 0 : Order <= 0)
      Low = Middle + 1;
    else
      High = Middle;
  }
  return Low;
}

LRESULT insertItem(HWND List, ListViewState &S, const LVITEM *Item) {
  if (!Item || Item->iItem < 0 || Item->iSubItem != 0)
    return -1;
  ListItem New;
  // Ids start at 1, which leaves 0 free below to mean that no item is focused or marked.
  New.Id = S.NextId++;
  New.Cells.push_back((Item->mask & LVIF_TEXT) ? cellFrom(Item->pszText) : Cell{});
  if (Item->mask & LVIF_IMAGE)
    New.Image = Item->iImage;
  if (Item->mask & LVIF_PARAM)
    New.Param = Item->lParam;
  // The first state is written directly, with no LVN_ITEMCHANGING or LVN_ITEMCHANGED.
  if (Item->mask & LVIF_STATE)
    New.State = Item->state & Item->stateMask;
  // An index past the end appends. A sorting style overrides the wanted index, except for a
  // callback label, whose text is not held here to compare.
  int Index = std::min(Item->iItem, itemCount(S));
  if ((styleOf(List) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !New.Cells[0].Callback)
    Index = sortedPosition(List, S, New.Cells[0].Text);
  // Focus, selection mark and edited item are positions that the insertion may shift, so they are
  // found again by Id. The hint is the old position plus one: a focus at 2 is found at 3 at once
  // when the new item goes in before it.
  const uint64_t FocusId = validItem(S, S.Focus) ? S.Items[static_cast<size_t>(S.Focus)].Id : 0;
  const uint64_t MarkId =
      validItem(S, S.SelectionMark) ? S.Items[static_cast<size_t>(S.SelectionMark)].Id : 0;
  const bool Focused = New.State & LVIS_FOCUSED;
  S.Items.insert(S.Items.begin() + Index, std::move(New));
  if (Focused)
    setFocusIndex(S, Index);
  else if (FocusId)
    S.Focus = indexOfId(S, FocusId, S.Focus + 1);
  if (MarkId)
    S.SelectionMark = indexOfId(S, MarkId, S.SelectionMark + 1);
  if (S.Edit)
    S.EditItem = indexOfId(S, S.EditId, S.EditItem + 1);
  InvalidateRect(List, nullptr, TRUE);
  // Sent last, when the positions above are right again, so a parent that queries the list from
  // here sees the finished insertion.
  notifyItem(List, LVN_INSERTITEM, Index);
  return Index;
}

// Moves the stored positions after one item has gone. With 3 removed, 5 becomes 4, 3 becomes -1
// and 1 stays.
void afterRemoval(ListViewState &S, int Index) {
  for (int *Position : {&S.Focus, &S.SelectionMark, &S.EditItem}) {
    if (*Position == Index)
      *Position = -1;
    else if (*Position > Index)
      --*Position;
  }
}

LRESULT deleteItem(HWND List, ListViewState &S, int Index) {
  if (!validItem(S, Index))
    return FALSE;
  // The Id holds on to the item while its index may move: the parent can run during the end of the
  // edit and during LVN_DELETEITEM, so the index is looked up again after each.
  const uint64_t Id = S.Items[static_cast<size_t>(Index)].Id;
  if (S.Edit && S.EditId == Id)
    endEdit(List, S, false);
  Index = indexOfId(S, Id, Index);
  if (Index < 0)
    return FALSE;
  // Sent while the item is still in the list, so the parent can still read its data.
  notifyItem(List, LVN_DELETEITEM, Index);
  Index = indexOfId(S, Id, Index);
  if (Index < 0)
    return TRUE; // the parent removed it itself meanwhile
  S.Items.erase(S.Items.begin() + Index);
  afterRemoval(S, Index);
  scrollBy(List, S, 0, 0); // the view may now be past the end
  InvalidateRect(List, nullptr, TRUE);
  return TRUE;
}

LRESULT deleteAll(HWND List, ListViewState &S) {
  if (S.Edit)
    endEdit(List, S, false);
  std::vector<ListItem> Gone;
  // The items are moved out before anything is sent. The parent then sees an empty list, and
  // whatever it inserts or removes while answering does not disturb the loop over Gone.
  Gone.swap(S.Items);
  S.Focus = S.SelectionMark = S.EditItem = -1;
  S.Origin = POINT{0, 0};
  InvalidateRect(List, nullptr, TRUE);
  if (Gone.empty())
    return TRUE;
  NMLISTVIEW All{};
  All.iItem = -1;
  // The parent answers TRUE to be spared one notice per item.
  if (sendNotify(List, All.hdr, LVN_DELETEALLITEMS))
    return TRUE;
  // The indices are the ones the items had before the removal. lParam goes along because the item
  // can no longer be queried.
  for (size_t I = 0; I < Gone.size(); ++I) {
    NMLISTVIEW One{};
    One.iItem = static_cast<int>(I);
    One.lParam = Gone[I].Param;
    sendNotify(List, One.hdr, LVN_DELETEITEM);
  }
  return TRUE;
}

// An item must have all the states asked for. With none asked for, Wanted is 0 and the item
// matches.
bool hasStates(const ListItem &It, UINT Flags) {
  UINT Wanted = 0;
  if (Flags & LVNI_FOCUSED)
    Wanted |= LVIS_FOCUSED;
  if (Flags & LVNI_SELECTED)
    Wanted |= LVIS_SELECTED;
  if (Flags & LVNI_CUT)
    Wanted |= LVIS_CUT;
  if (Flags & LVNI_DROPHILITED)
    Wanted |= LVIS_DROPHILITED;
  return (It.State & Wanted) == Wanted;
}

// Finds the next item with the wanted states, by index or, with a direction flag, by its place on
// screen. Start itself is not tested.
LRESULT nextItem(HWND List, ListViewState &S, int Start, UINT Flags) {
  const UINT Direction = Flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
  if (Start < -1 || Start >= itemCount(S))
    return -1;
  if (!Direction) {
    // -1 starts with the first item itself.
    for (int I = Start + 1; I < itemCount(S); ++I)
      if (hasStates(S.Items[static_cast<size_t>(I)], Flags))
        return I;
    return -1;
  }
  // A direction needs an item to start from, so -1 finds nothing here.
  if (Start < 0)
    return -1;
  for (int I = neighbour(List, S, Start, Direction); I >= 0; I = neighbour(List, S, I, Direction))
    if (hasStates(S.Items[static_cast<size_t>(I)], Flags))
      return I;
  return -1;
}

LRESULT findItem(HWND List, ListViewState &S, int Start, const LVFINDINFO *Find) {
  if (!Find || Start < -1 || Start >= itemCount(S))
    return -1;
  const int N = itemCount(S);
  // With five items and Start 2, the plain search visits 3 and 4; with LVFI_WRAP it visits 3, 4,
  // 0, 1 and 2, Start last. An empty list gives a count of 0, so the remainder by N is not
  // reached.
  const int Count = (Find->flags & LVFI_WRAP) ? N : N - (Start + 1);
  const size_t Length = Find->psz ? std::strlen(Find->psz) : 0;
  for (int Step = 0; Step < Count; ++Step) {
    const int I = (Start + 1 + Step) % N;
    // N was taken before the loop, and cellText may let the parent shorten the list in between.
    if (!validItem(S, I))
      return -1;
    // A search by data ignores the text flags and compares lParam alone.
    if (Find->flags & LVFI_PARAM) {
      if (S.Items[static_cast<size_t>(I)].Param == Find->lParam)
        return I;
      continue;
    }
    if (!(Find->flags & (LVFI_STRING | LVFI_PARTIAL)) || !Find->psz)
      continue;
    const std::string Text = cellText(List, S, I, 0);
    // A partial match compares the beginning of the label, a full one the whole label; both ignore
    // case.
    const bool Match = (Find->flags & LVFI_PARTIAL)
                           ? Text.size() >= Length && strncasecmp(Text.c_str(), Find->psz, Length) == 0
                           : strcasecmp(Text.c_str(), Find->psz) == 0;
    if (Match)
      return I;
  }
  return -1;
}

// Measures with the control's font when it has one, otherwise with the font the DC comes with.
int textWidth(HWND List, const ListViewState &S, const std::string &Text) {
  HDC Dc = GetDC(List);
  HGDIOBJ Old = S.Font ? SelectObject(Dc, S.Font) : nullptr;
  SIZE Size{};
  GetTextExtentPoint32(Dc, Text.c_str(), static_cast<int>(Text.size()), &Size);
  // The old font goes back before the DC is released, so the DC does not keep hold of the
  // control's font.
  if (Old)
    SelectObject(Dc, Old);
  ReleaseDC(List, Dc);
  return Size.cx;
}

// Puts a column together from two places: width, title and image come from the header, format and
// sub-item from S.Columns. The header writes the title straight into the caller's buffer.
LRESULT getColumn(ListViewState &S, int Column, LVCOLUMN *Out) {
  if (!Out || Column < 0 || Column >= static_cast<int>(S.Columns.size()))
    return FALSE;
  HDITEM Item{};
  Item.mask = HDI_WIDTH | HDI_FORMAT | HDI_IMAGE | ((Out->mask & LVCF_TEXT) ? HDI_TEXT : 0);
  Item.pszText = Out->pszText;
  Item.cchTextMax = Out->cchTextMax;
  SendMessage(S.Header, HDM_GETITEM, static_cast<WPARAM>(Column), reinterpret_cast<LPARAM>(&Item));
  if (Out->mask & LVCF_WIDTH)
    Out->cx = Item.cxy;
  if (Out->mask & LVCF_FMT)
    Out->fmt = S.Columns[static_cast<size_t>(Column)].Format;
  if (Out->mask & LVCF_SUBITEM)
    Out->iSubItem = S.Columns[static_cast<size_t>(Column)].SubItem;
  if (Out->mask & LVCF_IMAGE)
    Out->iImage = Item.iImage;
  if (Out->mask & LVCF_ORDER)
    Out->iOrder = Column;
  return TRUE;
}

// Translates a column description for the header, setting only the mask bits for what the caller
// gave.
HDITEM headerItemOf(const LVCOLUMN &In, int Column) {
  HDITEM Item{};
  if (In.mask & LVCF_WIDTH) {
    Item.mask |= HDI_WIDTH;
    Item.cxy = In.cx;
  }
  // Text brings the format along, because the header draws a title only with HDF_STRING, which is
  // added below.
  if (In.mask & LVCF_TEXT) {
    Item.mask |= HDI_TEXT | HDI_FORMAT;
    Item.pszText = In.pszText;
  }
  if (In.mask & LVCF_FMT) {
    Item.mask |= HDI_FORMAT;
    // The first column's label always starts at the left.
    Item.fmt = Column == 0 ? HDF_LEFT : (In.fmt & LVCFMT_JUSTIFYMASK);
    if (In.fmt & LVCFMT_IMAGE)
      Item.fmt |= HDF_IMAGE;
  }
  if (Item.mask & HDI_FORMAT)
    Item.fmt |= HDF_STRING;
  if (In.mask & LVCF_IMAGE) {
    Item.mask |= HDI_IMAGE;
    Item.iImage = In.iImage;
  }
  return Item;
}

LRESULT insertColumn(HWND List, ListViewState &S, int Column, const LVCOLUMN *In) {
  if (!In || Column < 0)
    return -1;
  // A position past the end appends.
  Column = std::min(Column, static_cast<int>(S.Columns.size()));
  HDITEM Item = headerItemOf(*In, Column);
  // Width and format are sent even when the caller left them out, so the new header item starts
  // with known values: a width of 0 and text at the left.
  Item.mask |= HDI_WIDTH | HDI_FORMAT;
  if (!(In->mask & LVCF_WIDTH))
    Item.cxy = 0;
  // The header goes first, and S.Columns grows only when it accepts. Both must have the same
  // columns in the same order, since one index is used for both.
  const LRESULT At = SendMessage(S.Header, HDM_INSERTITEM, static_cast<WPARAM>(Column),
                                 reinterpret_cast<LPARAM>(&Item));
  if (At < 0)
    return -1;
  ListColumn New;
  // Without a sub-item of its own, a column shows the one numbered like its position: a column
  // inserted at 2 shows sub-item 2.
  New.SubItem = (In->mask & LVCF_SUBITEM) ? In->iSubItem : Column;
  New.Format = (In->mask & LVCF_FMT) ? (Column == 0 ? LVCFMT_LEFT : In->fmt) : LVCFMT_LEFT;
  S.Columns.insert(S.Columns.begin() + Column, New);
  InvalidateRect(List, nullptr, TRUE);
  return Column;
}

// In the list view one width serves all columns, so only column 0 is accepted. In the report view
// the width is kept by the header, and its answer is the result.
LRESULT setColumnWidth(HWND List, ListViewState &S, int Column, int Width) {
  if (viewOf(List) == LVS_LIST) {
    if (Column != 0 || Width <= 0)
      return FALSE;
    S.ListColumnWidth = Width;
    InvalidateRect(List, nullptr, TRUE);
    return TRUE;
  }
  if (viewOf(List) != LVS_REPORT || Column < 0 || Column >= static_cast<int>(S.Columns.size()))
    return FALSE;
  // Both automatic codes measure the column's text in every item, asking the parent for callback
  // cells, so the cost grows with the list.
  if (Width == LVSCW_AUTOSIZE || Width == LVSCW_AUTOSIZE_USEHEADER) {
    const bool Last = Column == static_cast<int>(S.Columns.size()) - 1;
    int Widest = 0;
    const int SubItem = S.Columns[static_cast<size_t>(Column)].SubItem;
    for (int I = 0; I < itemCount(S); ++I)
      Widest = std::max(Widest, textWidth(List, S, cellText(List, S, I, SubItem)));
    Widest += 12;
    // The first column also shows the small image beside the label and needs room for it.
    if (Column == 0) {
      const Metrics M = metricsOf(List, S);
      Widest += M.SmallWidth + 2;
    }
    if (Width == LVSCW_AUTOSIZE_USEHEADER) {
      char Title[260] = {};
      HDITEM Item{};
      Item.mask = HDI_TEXT;
      Item.pszText = Title;
      Item.cchTextMax = sizeof Title;
      SendMessage(S.Header, HDM_GETITEM, static_cast<WPARAM>(Column), reinterpret_cast<LPARAM>(&Item));
      Widest = std::max(Widest, textWidth(List, S, Title) + 12);
      if (Last) {
        // The last column takes what is left of the client width.
        RECT Client;
        GetClientRect(List, &Client);
        int Others = 0;
        // Only the columns before the last are added up. With a client width of 400 and 250 used
        // by the others, the last gets at least 150; a wider text or title still wins.
        for (int C = 0; C < Column; ++C)
          Others += columnWidth(S, C);
        Widest = std::max(Widest, static_cast<int>(Client.right) - Others);
      }
    }
    Width = Widest;
  }
  HDITEM Item{};
  Item.mask = HDI_WIDTH;
  // Negative widths other than the two automatic codes end up as 0.
  Item.cxy = std::max(0, Width);
  return SendMessage(S.Header, HDM_SETITEM, static_cast<WPARAM>(Column),
                     reinterpret_cast<LPARAM>(&Item));
}

LRESULT headerNotice(HWND List, ListViewState &S, NMHDR *Notice) {
  if (!Notice || Notice->hwndFrom != S.Header)
    return 0;
  // The parent hears the header too, as the list's own children's notices.
  HWND Parent = GetParent(List);
  const LRESULT Answer = Parent ? SendMessage(Parent, WM_NOTIFY, Notice->idFrom,
                                              reinterpret_cast<LPARAM>(Notice))
                                : 0;
  switch (Notice->code) {
  case HDN_ITEMCLICK:
    // A click on the header also becomes the list's own notification, with -1 as the item and the
    // column as the sub-item.
    notifyItem(List, LVN_COLUMNCLICK, -1, reinterpret_cast<NMHEADER *>(Notice)->iItem);
    break;
  case HDN_ITEMCHANGED:
    // A changed column alters the content's width; scrolling by nothing pulls the origin back
    // inside it.
    scrollBy(List, S, 0, 0);
    InvalidateRect(List, nullptr, TRUE);
    break;
  default:
    break;
  }
  // The header gets the parent's answer, so the parent can still refuse the changes that the
  // header asks about.
  return Answer;
}

// Runs in every view, not only the report, because the column messages work through this window.
// It is made with no size, and layoutHeader places it. Without HDS_BUTTONS the titles do not act
// as buttons.
void createHeader(HWND List, ListViewState &S) {
  const DWORD Style = styleOf(List);
  S.Header = CreateWindowEx(0, WC_HEADER, "",
                            WS_CHILD | HDS_HORZ | ((Style & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS),
                            0, 0, 0, 0, List, nullptr, nullptr, nullptr);
  layoutHeader(List, S);
}

LRESULT setImageList(HWND List, ListViewState &S, WPARAM Which, HIMAGELIST Images) {
  HIMAGELIST *Slot = Which == LVSIL_NORMAL  ? &S.Normal
                     : Which == LVSIL_SMALL ? &S.Small
                     : Which == LVSIL_STATE ? &S.StateImages
                                            : nullptr;
  if (!Slot)
    return 0;
  // The former list is handed back and not destroyed, so it is the caller's from here on.
  HIMAGELIST Old = std::exchange(*Slot, Images);
  InvalidateRect(List, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(Old);
}

LRESULT itemMessages(HWND List, ListViewState &S, UINT Message, WPARAM W, LPARAM L);

} // namespace

namespace {

// The messages after which the content, the client area or the origin may
// have changed, and with them the scroll bars.
bool movesTheBars(UINT Message) {
  // A message whose handler changes the content, the client area or the origin has to be named
  // here, or the scroll bars keep their old range.
  switch (Message) {
  case WM_CREATE:
  case WM_SIZE:
  case WM_STYLECHANGED:
  case WM_SETFONT:
  case WM_KEYDOWN:
  case WM_CHAR:
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MOUSEWHEEL:
  case WM_NOTIFY:
  case WM_VSCROLL:
  case WM_HSCROLL:
  case LVM_SETIMAGELIST:
  case LVM_INSERTITEM:
  case LVM_DELETEITEM:
  case LVM_DELETEALLITEMS:
  case LVM_SETITEMCOUNT:
  case LVM_ENSUREVISIBLE:
  case LVM_SCROLL:
  case LVM_ARRANGE:
  case LVM_SETCOLUMN:
  case LVM_INSERTCOLUMN:
  case LVM_DELETECOLUMN:
  case LVM_SETCOLUMNWIDTH:
  case LVM_SETICONSPACING:
  case LVM_SETEXTENDEDLISTVIEWSTYLE:
    return true;
  default:
    return false;
  }
}

LRESULT listMessage(HWND List, ListViewState &S, UINT Message, WPARAM W, LPARAM L);

} // namespace

// Each message passes through listMessage, which hands the LVM_ range on to itemMessages. The
// scroll bars are set once afterwards, from the final state, so the handlers need not do it
// themselves.
LRESULT CALLBACK listViewProc(HWND List, UINT Message, WPARAM W, LPARAM L) {
  auto Held = listStates().get(List); // kept alive through notifications
  const LRESULT Result = listMessage(List, *Held, Message, W, L);
  if (Message != WM_NCDESTROY && Message != WM_DESTROY && movesTheBars(Message))
    syncScrollBars(List, *Held);
  return Result;
}

namespace {

LRESULT listMessage(HWND List, ListViewState &S, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_CREATE:
    createHeader(List, S);
    return 0;
  // The order matters: the edit ends while its item still exists, then the items go with their
  // notifications, and only then the image lists.
  case WM_DESTROY: {
    if (S.Edit)
      endEdit(List, S, false);
    deleteAll(List, S);
    // The control owns its image lists unless LVS_SHAREIMAGELISTS is set. With that style they
    // stay alive for the program to destroy.
    if (!(styleOf(List) & LVS_SHAREIMAGELISTS)) {
      for (HIMAGELIST Images : {S.Normal, S.Small, S.StateImages})
        if (Images)
          ImageList_Destroy(Images);
    }
    // Clears the handles so that a message arriving between here and WM_NCDESTROY does not use a
    // destroyed list.
    S.Normal = S.Small = S.StateImages = nullptr;
    return 0;
  }
  // The last message of the window, so the state leaves the table here. The reference held by
  // listViewProc keeps S valid until that returns.
  case WM_NCDESTROY:
    listStates().drop(List);
    return DefWindowProc(List, Message, W, L);
  case WM_SIZE:
  case WM_STYLECHANGED:
    // The header is placed first; then a scroll by nothing brings the origin back within the
    // limits of the new size or view.
    layoutHeader(List, S);
    scrollBy(List, S, 0, 0);
    InvalidateRect(List, nullptr, TRUE);
    return 0;
  case WM_SETFONT:
    // Only the handle is kept, and nothing here deletes the font. The header gets the same one
    // before it is laid out again.
    S.Font = reinterpret_cast<HFONT>(W);
    if (S.Header)
      SendMessage(S.Header, WM_SETFONT, W, L);
    layoutHeader(List, S);
    if (L)
      InvalidateRect(List, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(S.Font);
  case WM_SETFOCUS:
  case WM_KILLFOCUS: {
    S.HasFocus = Message == WM_SETFOCUS;
    InvalidateRect(List, nullptr, TRUE);
    NMHDR Notice{};
    sendNotify(List, Notice, S.HasFocus ? NM_SETFOCUS : NM_KILLFOCUS);
    return 0;
  }
  // Tells a dialog to leave arrow keys and characters to the list instead of using them to move
  // between controls.
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_KEYDOWN:
    return listKey(List, S, W);
  case WM_CHAR:
    return listChar(List, S, W);
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MOUSEMOVE:
  case WM_LBUTTONUP:
  case WM_RBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_TIMER:
  case WM_CAPTURECHANGED:
    return listMouse(List, S, Message, W, L);
  case WM_MOUSEWHEEL: {
    // The high word is signed and one notch is 120. A delta of -240 gives -2 notches, which
    // scrolls 6 rows down; a delta below one notch gives 0.
    const int Notches = static_cast<short>(HIWORD(W)) / 120;
    const Metrics M = metricsOf(List, S);
    // The list view runs in columns, so the wheel moves it sideways, one column a notch.
    if (viewOf(List) == LVS_LIST)
      scrollBy(List, S, -Notches * M.CellWidth, 0);
    else
      scrollBy(List, S, 0, -Notches * 3 * M.RowHeight);
    return 0;
  }
  case WM_NOTIFY:
    return headerNotice(List, S, reinterpret_cast<NMHDR *>(L));
  case WM_VSCROLL:
  case WM_HSCROLL:
    return listScroll(List, S, Message == WM_VSCROLL, W);
  // Claims the background as done, which avoids flicker and leaves the whole drawing to WM_PAINT.
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(List, &Paint);
    if (Dc)
      paintList(List, Dc, S);
    EndPaint(List, &Paint);
    return 0;
  }
  default:
    if (Message >= LVM_FIRST && Message < LVM_FIRST + 0x100)
      return itemMessages(List, S, Message, W, L);
    return DefWindowProc(List, Message, W, L);
  }
}


LRESULT itemMessages(HWND List, ListViewState &S, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case LVM_GETBKCOLOR:
    // The default colour is looked up at each query and not stored, so it follows a change of the
    // system colours.
    return S.Background == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : S.Background;
  case LVM_SETBKCOLOR:
    S.Background = static_cast<COLORREF>(L);
    InvalidateRect(List, nullptr, TRUE);
    return TRUE;
  case LVM_GETTEXTCOLOR:
    return S.TextColour == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : S.TextColour;
  case LVM_SETTEXTCOLOR:
    S.TextColour = static_cast<COLORREF>(L);
    InvalidateRect(List, nullptr, TRUE);
    return TRUE;
  case LVM_GETTEXTBKCOLOR:
    return S.TextBackground == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : S.TextBackground;
  case LVM_SETTEXTBKCOLOR:
    S.TextBackground = static_cast<COLORREF>(L);
    InvalidateRect(List, nullptr, TRUE);
    return TRUE;
  case LVM_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(W == LVSIL_NORMAL  ? S.Normal
                                     : W == LVSIL_SMALL ? S.Small
                                     : W == LVSIL_STATE ? S.StateImages
                                                        : nullptr);
  case LVM_SETIMAGELIST:
    return setImageList(List, S, W, reinterpret_cast<HIMAGELIST>(L));
  case LVM_GETITEMCOUNT:
    return itemCount(S);
  case LVM_GETITEM:
    return getItem(List, S, reinterpret_cast<LVITEM *>(L));
  case LVM_SETITEM:
    return setItem(List, S, reinterpret_cast<const LVITEM *>(L));
  case LVM_INSERTITEM:
    return insertItem(List, S, reinterpret_cast<const LVITEM *>(L));
  case LVM_DELETEITEM:
    return deleteItem(List, S, indexArg(W));
  case LVM_DELETEALLITEMS:
    return deleteAll(List, S);
  case LVM_GETCALLBACKMASK:
    return S.CallbackMask;
  case LVM_SETCALLBACKMASK:
    S.CallbackMask = static_cast<UINT>(W);
    return TRUE;
  case LVM_GETNEXTITEM:
    return nextItem(List, S, indexArg(W), LOWORD(L));
  case LVM_FINDITEM:
    return findItem(List, S, indexArg(W), reinterpret_cast<const LVFINDINFO *>(L));
  // The caller puts the wanted part into left of the same RECT that receives the answer, so it is
  // checked and read before the rectangle is overwritten.
  case LVM_GETITEMRECT: {
    auto *R = reinterpret_cast<RECT *>(L);
    if (!R || !validItem(S, indexArg(W)) || R->left < LVIR_BOUNDS || R->left > LVIR_SELECTBOUNDS)
      return FALSE;
    *R = itemPart(List, S, metricsOf(List, S), indexArg(W), R->left);
    return TRUE;
  }
  // Here top brings in the column and left the part. Without columns, column 0 is still accepted.
  case LVM_GETSUBITEMRECT: {
    auto *R = reinterpret_cast<RECT *>(L);
    if (!R || !validItem(S, indexArg(W)) || viewOf(List) != LVS_REPORT || R->top < 0 ||
        R->top >= static_cast<int>(std::max<size_t>(S.Columns.size(), 1)) ||
        R->left < LVIR_BOUNDS || R->left > LVIR_LABEL)
      return FALSE;
    *R = subItemRect(List, S, metricsOf(List, S), indexArg(W), R->top, R->left);
    return TRUE;
  }
  case LVM_GETITEMPOSITION: {
    auto *P = reinterpret_cast<POINT *>(L);
    if (!P || !validItem(S, indexArg(W)))
      return FALSE;
    const RECT R = itemPart(List, S, metricsOf(List, S), indexArg(W), LVIR_BOUNDS);
    *P = POINT{R.left, R.top};
    return TRUE;
  }
  case LVM_GETSTRINGWIDTH:
    return L ? textWidth(List, S, reinterpret_cast<LPCSTR>(L)) : 0;
  // The point comes in through the structure, which is then replaced whole by the result.
  case LVM_HITTEST:
  case LVM_SUBITEMHITTEST: {
    auto *Hit = reinterpret_cast<LVHITTESTINFO *>(L);
    if (!Hit)
      return -1;
    *Hit = hitTest(List, S, Hit->pt, Message == LVM_SUBITEMHITTEST);
    return Hit->iItem;
  }
  case LVM_ENSUREVISIBLE:
    if (!validItem(S, indexArg(W)))
      return FALSE;
    ensureVisible(List, S, indexArg(W), L != 0);
    return TRUE;
  case LVM_SCROLL:
    scrollBy(List, S, static_cast<int>(W), static_cast<int>(L));
    return TRUE;
  case LVM_REDRAWITEMS:
  case LVM_UPDATE:
    InvalidateRect(List, nullptr, TRUE);
    return TRUE;
  case LVM_ARRANGE:
    InvalidateRect(List, nullptr, TRUE);
    return TRUE; // icons always stand in index order
  case LVM_EDITLABEL:
    // An index of -1 cancels the running edit and drops what was typed.
    if (indexArg(W) == -1) {
      endEdit(List, S, false);
      return 0;
    }
    return reinterpret_cast<LRESULT>(beginEdit(List, S, indexArg(W)));
  case LVM_GETEDITCONTROL:
    return reinterpret_cast<LRESULT>(S.Edit);
  case LVM_GETCOLUMN:
    return getColumn(S, indexArg(W), reinterpret_cast<LVCOLUMN *>(L));
  case LVM_SETCOLUMN: {
    const auto *In = reinterpret_cast<const LVCOLUMN *>(L);
    const int Column = indexArg(W);
    if (!In || Column < 0 || Column >= static_cast<int>(S.Columns.size()))
      return FALSE;
    HDITEM Item = headerItemOf(*In, Column);
    // Format and sub-item are kept here as well as in the header, and column 0 stays at the left
    // in both.
    if (In->mask & LVCF_FMT)
      S.Columns[static_cast<size_t>(Column)].Format = Column == 0 ? LVCFMT_LEFT : In->fmt;
    if (In->mask & LVCF_SUBITEM)
      S.Columns[static_cast<size_t>(Column)].SubItem = In->iSubItem;
    InvalidateRect(List, nullptr, TRUE);
    return SendMessage(S.Header, HDM_SETITEM, W, reinterpret_cast<LPARAM>(&Item));
  }
  case LVM_INSERTCOLUMN:
    return insertColumn(List, S, indexArg(W), reinterpret_cast<const LVCOLUMN *>(L));
  case LVM_DELETECOLUMN: {
    const int Column = indexArg(W);
    if (Column < 0 || Column >= static_cast<int>(S.Columns.size()))
      return FALSE;
    // Both sides must lose the same index, or widths and sub-items would no longer belong
    // together. The items keep their cells, since those are numbered by sub-item and not by
    // column.
    SendMessage(S.Header, HDM_DELETEITEM, W, 0);
    S.Columns.erase(S.Columns.begin() + Column);
    InvalidateRect(List, nullptr, TRUE);
    return TRUE;
  }
  case LVM_GETCOLUMNWIDTH:
    if (viewOf(List) == LVS_LIST)
      return metricsOf(List, S).CellWidth;
    if (indexArg(W) < 0 || indexArg(W) >= static_cast<int>(S.Columns.size()))
      return 0;
    return columnWidth(S, indexArg(W));
  case LVM_SETCOLUMNWIDTH:
    // The low word is read as signed, so the automatic codes -1 and -2 arrive intact.
    return setColumnWidth(List, S, indexArg(W), static_cast<short>(LOWORD(L)));
  case LVM_GETHEADER:
    return reinterpret_cast<LRESULT>(S.Header);
  case LVM_GETVIEWRECT: {
    auto *R = reinterpret_cast<RECT *>(L);
    if (!R)
      return FALSE;
    // Gives the whole content in client coordinates. A content of 500 by 900 scrolled down by 200
    // gives (0, -200, 500, 700).
    const SIZE Content = contentSize(List, S, metricsOf(List, S));
    *R = RECT{-S.Origin.x, -S.Origin.y, Content.cx - S.Origin.x, Content.cy - S.Origin.y};
    return TRUE;
  }
  case LVM_GETTOPINDEX:
    return topIndex(List, S, metricsOf(List, S));
  case LVM_GETCOUNTPERPAGE:
    return countPerPage(List, S, metricsOf(List, S));
  case LVM_GETORIGIN: {
    auto *P = reinterpret_cast<POINT *>(L);
    if (!P || viewOf(List) == LVS_REPORT || viewOf(List) == LVS_LIST)
      return FALSE;
    *P = S.Origin;
    return TRUE;
  }
  case LVM_SETITEMSTATE: {
    const auto *In = reinterpret_cast<const LVITEM *>(L);
    if (!In)
      return FALSE;
    // An index of -1 applies the change to all items and reports success even if single items were
    // refused.
    if (indexArg(W) == -1) {
      changeAllStates(List, S, In->state, In->stateMask);
      return TRUE;
    }
    return changeState(List, S, indexArg(W), In->state, In->stateMask) ? TRUE : FALSE;
  }
  case LVM_GETITEMSTATE:
    return validItem(S, indexArg(W)) ? S.Items[W].State & static_cast<UINT>(L) : 0;
  case LVM_GETITEMTEXT: {
    auto *Out = reinterpret_cast<LVITEM *>(L);
    if (!Out || !validItem(S, indexArg(W)) || !Out->pszText || Out->cchTextMax <= 0)
      return 0;
    copyText(cellText(List, S, indexArg(W), Out->iSubItem), Out->pszText, Out->cchTextMax);
    // Counts what is in the buffer after the cut, not the full length of the text.
    return static_cast<LRESULT>(std::strlen(Out->pszText));
  }
  case LVM_SETITEMTEXT: {
    const auto *In = reinterpret_cast<const LVITEM *>(L);
    if (!In)
      return FALSE;
    // Works on a copy, as the caller's structure is const. The index comes from W, and the mask is
    // cut to the text so that no other member is used.
    LVITEM Item = *In;
    Item.mask = LVIF_TEXT;
    Item.iItem = indexArg(W);
    return setItem(List, S, &Item);
  }
  case LVM_SETITEMCOUNT:
    // Only sets memory aside; the number of items stays the same. The cap of 1,048,576 keeps a
    // huge count from reserving without limit.
    S.Items.reserve(std::min<size_t>(W, 1u << 20));
    return TRUE;
  case LVM_SORTITEMS:
  case LVM_SORTITEMSEX:
    // L carries the comparison function and W the value passed to it.
    return sortItems(List, S, reinterpret_cast<PFNLVCOMPARE>(L), static_cast<LPARAM>(W),
                     Message == LVM_SORTITEMSEX)
               ? TRUE
               : FALSE;
  case LVM_GETSELECTEDCOUNT:
    return std::count_if(S.Items.begin(), S.Items.end(),
                         [](const ListItem &It) { return It.State & LVIS_SELECTED; });
  case LVM_GETITEMSPACING: {
    const Metrics M = metricsOf(List, S);
    // A nonzero W asks for the spacing of small icons, zero for that of large ones.
    if (W)
      return MAKELONG(M.CellWidth, M.RowHeight);
    return MAKELONG(M.Spacing.cx, M.Spacing.cy);
  }
  case LVM_SETICONSPACING: {
    const Metrics M = metricsOf(List, S);
    // The former spacing is taken before the new one is stored, since it is the answer.
    const LRESULT Old = MAKELONG(M.Spacing.cx, M.Spacing.cy);
    const short Cx = static_cast<short>(LOWORD(L)), Cy = static_cast<short>(HIWORD(L));
    // A component of 0 or less goes back to the system's spacing, so -1 for both resets them.
    S.IconSpacing = SIZE{Cx > 0 ? Cx : 0, Cy > 0 ? Cy : 0};
    InvalidateRect(List, nullptr, TRUE);
    return Old;
  }
  case LVM_SETEXTENDEDLISTVIEWSTYLE: {
    // A mask of 0 means all bits. Otherwise only masked bits change: with 0x21 set, mask 0x20 and
    // value 0 leave 0x01.
    const DWORD Mask = W ? static_cast<DWORD>(W) : 0xFFFFFFFFu;
    const DWORD Old = S.ExStyle;
    S.ExStyle = (S.ExStyle & ~Mask) | (static_cast<DWORD>(L) & Mask);
    InvalidateRect(List, nullptr, TRUE);
    return Old;
  }
  case LVM_GETEXTENDEDLISTVIEWSTYLE:
    return S.ExStyle;
  case LVM_GETSELECTIONMARK:
    return S.SelectionMark;
  case LVM_SETSELECTIONMARK: {
    const int Old = S.SelectionMark;
    // -1 clears the mark, and an index outside the list is ignored; the former mark is returned
    // either way.
    if (indexArg(L) >= -1 && indexArg(L) < itemCount(S))
      S.SelectionMark = indexArg(L);
    return Old;
  }
  default:
    return DefWindowProc(List, Message, W, L);
  }
}

} // namespace

} // namespace tavisk::comctl
