// The explorer's two preference pages: the library's standard recording
// quality (CStanderdTape) and the drives recordings may use (CTapeDrive).
// What the user changes reaches the database only when the sheet applies.
#pragma once

#include "platform/mfc/mfc.h"

namespace shelfview {

class CTapeApi;

class CStanderdTape : public CPropertyPage {
public:
  explicit CStanderdTape(CTapeApi *Api);
  ~CStanderdTape() override;

  BOOL OnApply() override;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnQuality1();
  afx_msg void OnQuality2();
  afx_msg void OnQuality3();
  DECLARE_MESSAGE_MAP()

private:
  void clicked(int Number);

  CButton m_Quality1;
  CButton m_Quality2;
  CButton m_Quality3;
  CTapeApi *m_pApi;
  int m_nReserved = 0;
};

class CTapeDrive : public CPropertyPage {
public:
  explicit CTapeDrive(CTapeApi *Api);
  ~CTapeDrive() override;

  BOOL OnApply() override;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnAvailableChanged();
  afx_msg void OnUsedChanged();
  afx_msg void OnAdd();
  afx_msg void OnRemove();
  DECLARE_MESSAGE_MAP()

private:
  void addItem(CListBox &List, char Letter);
  void moveSelected(CListBox &From, CListBox &To);
  void settle();

  CButton m_Remove;
  CButton m_Add;
  CListBox m_Available;
  CListBox m_Used;
  int m_nReserved = 0;
  CTapeApi *m_pApi;
};

} // namespace shelfview
