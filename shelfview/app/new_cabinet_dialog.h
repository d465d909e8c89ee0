// The dialog in which the user names a new cabinet and chooses the
// recording folder (active and writable) that will hold it. The caller puts
// the default name into m_strName first and, after OK, reads the name and
// the folder-list position (m_nFolder, -1 for none). The set-up button
// opens the recording folder page; a folder added there is chosen.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace shelfview {

class CTapeApi;

class CNewCabinetDialog : public CDialog {
public:
  explicit CNewCabinetDialog(CTapeApi *Api, CWnd *Parent = nullptr);
  ~CNewCabinetDialog() override;

  std::string m_strName;
  int m_nFolder = -1;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnNameChanged();
  afx_msg void OnListClick(NMHDR *Header, LRESULT *Result);
  afx_msg void OnSetup();
  DECLARE_MESSAGE_MAP()

private:
  void fill();
  // Chooses and selects list item Item (-1: none).
  void choose(int Item);
  void settleOk();

  CEdit m_Name;
  CListCtrl m_List;
  CTapeApi *m_pApi;
};

} // namespace shelfview
