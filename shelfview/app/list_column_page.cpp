/*
 * The page mirrors thirteen check boxes in m_abShown: OnInitDialog sets the boxes from the flags,
 * OnCommand copies them back at a click, and OnApply tells the view to read them.
 */
#include "shelfview/app/list_column_page.h"

#include "shelfview/lib/explorer_messages.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {

CSelListColumn::CSelListColumn() : CPropertyPage(ids::ListColumnPage) {}
CSelListColumn::~CSelListColumn() = default;

BOOL CSelListColumn::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowContextHelpId(m_hWnd, ids::PreferencesHelp);
  for (int I = 0; I < ListColumnChoices; ++I)
    CheckDlgButton(ListColumnTable[I].CheckBox, m_abShown[I] ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// The flags change at the click, not at Apply, so m_abShown may hold choices the view has not
// taken yet.
BOOL CSelListColumn::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    const int Id = LOWORD(wParam);
    for (const ListColumnChoice &Choice : ListColumnTable) {
      if (Choice.CheckBox != Id)
        continue;
      SetModified(TRUE);
      for (int I = 0; I < ListColumnChoices; ++I)
        m_abShown[I] = IsDlgButtonChecked(ListColumnTable[I].CheckBox) == BST_CHECKED;
      return TRUE;
    }
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CSelListColumn::OnApply() {
  // A page never shown has nothing the view does not already show.
  if (m_pView && m_pView->GetSafeHwnd() && m_hWnd)
    ::SendMessage(m_pView->GetSafeHwnd(), explorerMessages()[3], 0, 0); // WmListColumnApply
  // SendMessage returns after the view has handled the message, so the page is marked unchanged
  // after that.
  SetModified(FALSE);
  return TRUE;
}

} // namespace shelfview
