// CDeleteConfirmDlg: asks before a capsule or a cabinet is deleted, and
// where the capsule allows it offers to delete only its movie data and keep
// its entry. In the country whose code is 1 the entry is never kept, even
// with the box checked.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace shelfview {

class CDeleteConfirmDlg : public CDialog {
public:
  explicit CDeleteConfirmDlg(CWnd *Parent = nullptr);

  void SetName(const std::string &Name) { m_strName = Name; }
  // Cleared for capsules whose movie data cannot go alone.
  void SetOfferOption(bool Offer) { m_bOfferOption = Offer; }
  // After OK: delete only the movie data.
  bool KeepEntry() const { return m_bKeepEntry; }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

private:
  std::string m_strName;
  bool m_bOfferOption = true;
  bool m_bKeepEntry = false;
};

} // namespace shelfview
