// CImportCapsuleDlg: picks an exported capsule file set (its movie file)
// and the new capsule's name, and imports it with the library layer's
// progress. OK is offered only while both fields hold text; a failed import
// (the layer says why) leaves the dialog open.
#pragma once

#include "platform/mfc/mfc.h"

namespace shelfview {

class CTapeApi;

class CImportCapsuleDlg : public CDialog {
public:
  explicit CImportCapsuleDlg(CTapeApi &Api, CWnd *Parent = nullptr);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnFieldChange();
  afx_msg void OnBrowse();
  DECLARE_MESSAGE_MAP()

private:
  CTapeApi &m_Api;
};

} // namespace shelfview
