// The property pages of a list capsule (CPropertyL1: general facts and the
// name; CPropertyL2: Markvis code, protection and memo; CPropertyL3: the
// capsules it plays) and of a cabinet (CPropertyLib: facts, totals, the
// recording time left at each quality and the cabinet's name). They change
// the library only through CTapeApi and tell the main window with
// WmUpdateView after a change.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace shelfview {

class CTapeApi;

class CPropertyL1 : public CPropertyPage {
public:
  explicit CPropertyL1(CTapeApi *Api);
  ~CPropertyL1() override;
  BOOL OnApply() override;

  DWORD m_dwTapeID = 0;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnNameChanged();
  DECLARE_MESSAGE_MAP()

private:
  void restoreName();

  CEdit m_Name;
  CTapeApi *m_pApi;
};

class CPropertyL2 : public CPropertyPage {
public:
  explicit CPropertyL2(CTapeApi *Api);
  ~CPropertyL2() override;
  BOOL OnApply() override;

  DWORD m_dwTapeID = 0;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnChanged();
  DECLARE_MESSAGE_MAP()

private:
  CButton m_Protect;
  CEdit m_Memo;
  CTapeApi *m_pApi;
};

class CPropertyL3 : public CPropertyPage {
public:
  explicit CPropertyL3(CTapeApi *Api);
  ~CPropertyL3() override;

  DWORD m_dwTapeID = 0;

protected:
  BOOL OnInitDialog() override;

private:
  CTapeApi *m_pApi;
};

class CPropertyLib : public CPropertyPage {
public:
  explicit CPropertyLib(CTapeApi *Api);
  ~CPropertyLib() override;
  BOOL OnApply() override;

  DWORD m_dwCabinetID = 0;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnNameChanged();
  DECLARE_MESSAGE_MAP()

private:
  void showTotals();
  void showRecordingTimes();
  void restoreName();

  CEdit m_Name;
  CTapeApi *m_pApi;
  // The name as the page showed it: a local cabinet's index entry carries
  // its folder's label as well, so the edit is compared with this.
  std::string m_Shown;
};

} // namespace shelfview
