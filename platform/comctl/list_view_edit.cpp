// Label editing: an Edit child over the item's label, opened when the
// parent allows it and closed by Enter (the text offered to the parent),
// Esc (no text) or the focus moving away (the text offered).
#include "platform/comctl/internal/list_view_state.h"

namespace tavisk::comctl {

namespace {

LRESULT CALLBACK editProc(HWND Edit, UINT Message, WPARAM W, LPARAM L) {
  HWND List = GetParent(Edit);
  auto S = listStates().get(List);
  WNDPROC Original = S->EditProc;
  if (!Original || S->Edit != Edit)
    return DefWindowProc(Edit, Message, W, L);
  switch (Message) {
  case WM_GETDLGCODE:
    return DLGC_WANTALLKEYS | CallWindowProc(Original, Edit, Message, W, L);
  case WM_KEYDOWN:
    if (W == VK_RETURN || W == VK_ESCAPE) {
      endEdit(List, *S, W == VK_RETURN);
      return 0;
    }
    break;
  case WM_CHAR:
    if (W == '\r' || W == 0x1B)
      return 0; // already handled as keys
    break;
  case WM_KILLFOCUS:
    CallWindowProc(Original, Edit, Message, W, L);
    endEdit(List, *S, true);
    return 0;
  default:
    break;
  }
  return CallWindowProc(Original, Edit, Message, W, L);
}

} // namespace

HWND beginEdit(HWND List, ListViewState &S, int Index) {
  if (S.Edit)
    endEdit(List, S, true);
  if (!validItem(S, Index) || S.Edit)
    return nullptr;
  if (GetFocus() != List)
    SetFocus(List);
  const uint64_t Id = S.Items[static_cast<size_t>(Index)].Id;
  const bool Callback = S.Items[static_cast<size_t>(Index)].Cells[0].Callback;
  std::string Stored = S.Items[static_cast<size_t>(Index)].Cells[0].Text;
  // The parent may refuse; it learns the stored text (none for an item whose
  // text it supplies itself).
  NMLVDISPINFO Info{};
  Info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  Info.item.iItem = Index;
  Info.item.state = S.Items[static_cast<size_t>(Index)].State;
  Info.item.lParam = S.Items[static_cast<size_t>(Index)].Param;
  Info.item.pszText = Callback ? nullptr : Stored.data();
  Info.item.cchTextMax = static_cast<int>(Stored.size()) + 1;
  if (sendNotify(List, Info.hdr, LVN_BEGINLABELEDIT))
    return nullptr;
  Index = indexOfId(S, Id, Index);
  if (Index < 0 || S.Edit)
    return nullptr;
  ensureVisible(List, S, Index, false);
  const Metrics M = metricsOf(List, S);
  RECT Label = itemPart(List, S, M, Index, LVIR_LABEL);
  if (viewOf(List) == LVS_ICON)
    Label.bottom = Label.top + M.RowHeight;
  const std::string Text = cellText(List, S, Index, 0);
  HWND Edit = CreateWindowEx(0, "Edit", Text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL,
                             Label.left, Label.top, std::max<int>(Label.right - Label.left, 40),
                             Label.bottom - Label.top, List, nullptr, nullptr, nullptr);
  if (!Edit)
    return nullptr;
  if (S.Font)
    SendMessage(Edit, WM_SETFONT, reinterpret_cast<WPARAM>(S.Font), FALSE);
  S.Edit = Edit;
  S.EditItem = indexOfId(S, Id, Index);
  S.EditId = Id;
  S.EditProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(Edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc)));
  SendMessage(Edit, EM_SETSEL, 0, -1);
  ShowWindow(Edit, SW_SHOW);
  SetFocus(Edit);
  return Edit;
}

void endEdit(HWND List, ListViewState &S, bool Keep) {
  if (!S.Edit || S.EndingEdit)
    return;
  S.EndingEdit = true;
  HWND Edit = S.Edit;
  std::string Text(static_cast<size_t>(std::max(0, GetWindowTextLength(Edit))) + 1, '\0');
  Text.resize(static_cast<size_t>(GetWindowText(Edit, Text.data(), static_cast<int>(Text.size()))));
  const int Index = indexOfId(S, S.EditId, S.EditItem);
  if (Index >= 0) {
    NMLVDISPINFO Info{};
    Info.item.mask = LVIF_TEXT | LVIF_PARAM;
    Info.item.iItem = Index;
    Info.item.lParam = S.Items[static_cast<size_t>(Index)].Param;
    Info.item.pszText = Keep ? Text.data() : nullptr;
    Info.item.cchTextMax = static_cast<int>(Text.size()) + 1;
    const LRESULT Accepted = sendNotify(List, Info.hdr, LVN_ENDLABELEDIT);
    const int Now = indexOfId(S, S.EditId, Index);
    // A text the parent supplies stays the parent's to change.
    if (Keep && Accepted && Now >= 0 && !S.Items[static_cast<size_t>(Now)].Cells[0].Callback)
      S.Items[static_cast<size_t>(Now)].Cells[0].Text = Text;
  }
  // The edit's own procedure takes it back for its last messages.
  SetWindowLongPtr(Edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(S.EditProc));
  S.Edit = nullptr;
  S.EditItem = -1;
  S.EditId = 0;
  S.EditProc = nullptr;
  const bool HadFocus = GetFocus() == Edit;
  DestroyWindow(Edit);
  S.EndingEdit = false;
  if (HadFocus)
    SetFocus(List);
  InvalidateRect(List, nullptr, TRUE);
}

} // namespace tavisk::comctl
