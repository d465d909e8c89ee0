// CSetupFolder: the preference page of the recording folders. It lists the
// active folders (label and path), lets the user add up to eight, rename
// their labels and remove them; nothing reaches the database before apply,
// which deletes the removed folders in the order they were removed, then
// registers the new ones and the changed labels in list order.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>
#include <vector>

namespace shelfview {

class CTapeApi;

class CSetupFolder : public CPropertyPage {
public:
  explicit CSetupFolder(CTapeApi *Api);
  ~CSetupFolder() override;
  BOOL OnApply() override;

  // Set once an apply has registered a folder (the new-cabinet dialog
  // chooses it then).
  bool m_bFolderAdded = false;
  CWnd *m_pOwnerView = nullptr;

  static constexpr int MaxFolders = 8;

  // Puts Path in the list as the browser would have chosen it: an item
  // with that path already listed is used, else a new one is added; its
  // label is then edited.
  void AddChosenPath(const std::string &Path);

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnAdd();
  afx_msg void OnRename();
  afx_msg void OnRemove();
  afx_msg void OnListClick(NMHDR *Header, LRESULT *Result);
  afx_msg void OnBeginLabelEdit(NMHDR *Header, LRESULT *Result);
  afx_msg void OnEndLabelEdit(NMHDR *Header, LRESULT *Result);
  DECLARE_MESSAGE_MAP()

private:
  void fill();
  void settleAdd();
  // The list item's folder-list position, -1 for a folder not registered.
  int positionOf(int Item) const;
  bool isReadOnlyItem(int Item) const;

  CButton m_Remove;
  CButton m_Rename;
  CButton m_Add;
  CListCtrl m_List;
  CTapeApi *m_pApi;
  std::vector<int> m_Pending; // folder-list positions removed, not yet deleted
};

} // namespace shelfview
