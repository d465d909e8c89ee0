// The find dialog: a text to look for in capsule names and, when asked,
// in memos. OK stays disabled until the text is first changed; after OK
// the caller reads m_strText and m_bWithMemo and carries out the search.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace shelfview {

class CFindDialog : public CDialog {
public:
  explicit CFindDialog(CWnd *Parent = nullptr);
  ~CFindDialog() override;

  std::string m_strText;
  bool m_bWithMemo = false;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnTextChanged();
  DECLARE_MESSAGE_MAP()
};

} // namespace shelfview
