// Two small dialogs the view's commands open: the one that asks for a
// capsule's password before it is played (the right password removes it),
// and the find dialog (a text, and whether memos are searched too).
#pragma once

#include "shelfview/lib/tape_api.h"

#include "platform/mfc/mfc.h"

#include <string>

namespace shelfview {

// OK only once the typed password removed the capsule's own; a wrong one
// is said (message 903) and the text selected for retyping.
class CRemovePasswordDlg : public CDialog {
public:
  CRemovePasswordDlg(CTapeApi &Api, DWORD Capsule, CWnd *Parent = nullptr);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnTextChanged();
  DECLARE_MESSAGE_MAP()

private:
  CTapeApi &m_api;
  DWORD m_nCapsule;
};

class CFindDlg : public CDialog {
public:
  explicit CFindDlg(CWnd *Parent = nullptr);

  std::string m_strText;
  bool m_bMemo = false;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnTextChanged();
  DECLARE_MESSAGE_MAP()
};

} // namespace shelfview
