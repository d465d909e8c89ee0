// The dialog in which the user chooses the cabinet new recordings go to:
// every cabinet of the library index with the recording time left on its
// medium at the standard quality 100 and its folder's path; the current
// default carries the second icon. OK stores the choice before the dialog
// ends, and is possible only while a cabinet is selected.
#pragma once

#include "platform/mfc/mfc.h"

namespace shelfview {

class CTapeApi;

class CDefaultCabinetDialog : public CDialog {
public:
  explicit CDefaultCabinetDialog(CTapeApi *Api, CWnd *Parent = nullptr);
  ~CDefaultCabinetDialog() override;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnItemChanged(NMHDR *Header, LRESULT *Result);
  DECLARE_MESSAGE_MAP()

private:
  void fill();
  void settleOk();

  CListCtrl m_List;
  CImageList m_Icons;
  CTapeApi *m_pApi;
};

} // namespace shelfview
