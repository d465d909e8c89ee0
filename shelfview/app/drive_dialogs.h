// The two dialogs of the removable disks: CMountCabinetDlg lists the drives
// D to Z that hold a library not mounted yet ("-- E -- Holiday") and mounts
// the one picked; CInitExtLibraryDlg lists the drives whose disk holds no
// library yet ("-- E --") and makes the disk a library under the name
// typed. Each stays open when the library layer refuses (it shows why).
#pragma once

#include "platform/mfc/mfc.h"

namespace shelfview {

class CTapeApi;

class CMountCabinetDlg : public CDialog {
public:
  explicit CMountCabinetDlg(CTapeApi &Api, CWnd *Parent = nullptr);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnSelChange();
  afx_msg void OnDoubleClick();
  DECLARE_MESSAGE_MAP()

private:
  CTapeApi &m_Api;
};

class CInitExtLibraryDlg : public CDialog {
public:
  explicit CInitExtLibraryDlg(CTapeApi &Api, CWnd *Parent = nullptr);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnSelChange();
  DECLARE_MESSAGE_MAP()

private:
  CTapeApi &m_Api;
};

} // namespace shelfview
