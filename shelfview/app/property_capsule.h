// The property pages of video capsules: for one capsule its general facts
// and name (CProperty1), its protection, keep-until date and memo
// (CProperty2) and the list capsules that play it (CProperty3); for several
// capsules their totals, common protection and common keep-until date
// (CPropertyMultiTape). The pages change the library only through CTapeApi
// and tell the main window with WmUpdateView after a change.
//
// Protection and a keep-until date exclude each other: a capsule with a
// date cannot be protected here, and a protected capsule gets no date.
#pragma once

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <vector>

namespace shelfview {

class CTapeApi;

class CProperty1 : public CPropertyPage {
public:
  explicit CProperty1(CTapeApi *Api);
  ~CProperty1() override;
  BOOL OnApply() override;

  DWORD m_dwTapeID = 0;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnNameChanged();
  DECLARE_MESSAGE_MAP()

private:
  // The stored name back into the edit, which takes the focus.
  void restoreName();

  CEdit m_Name;
  CTapeApi *m_pApi;
};

class CProperty2 : public CPropertyPage {
public:
  explicit CProperty2(CTapeApi *Api);
  ~CProperty2() override;
  BOOL OnApply() override;

  DWORD m_dwTapeID = 0;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnMemoChanged();
  afx_msg void OnProtectClicked();
  afx_msg void OnKeepChanged();
  DECLARE_MESSAGE_MAP()

private:
  // Protection, keep-until list and memo from the library again.
  void refresh();
  bool applyDates(bool &Failed);

  CEdit m_Path;
  CEdit m_Markvis;
  CButton m_Protect;
  CEdit m_Memo;
  CComboBox m_Keep;
  CTapeApi *m_pApi;
  bool m_bLocked = false;
  bool m_bHasDate = false;
  bool m_bReserved = false;
  bool m_bLinked = false;
};

class CProperty3 : public CPropertyPage {
public:
  explicit CProperty3(CTapeApi *Api);
  ~CProperty3() override;

  DWORD m_dwTapeID = 0;

protected:
  BOOL OnInitDialog() override;

private:
  CTapeApi *m_pApi;
};

class CPropertyMultiTape : public CPropertyPage {
public:
  explicit CPropertyMultiTape(CTapeApi *Api);
  ~CPropertyMultiTape() override;
  // Copies the selection; nothing below one capsule.
  void SetTapes(int Count, const uint32_t *Ids);
  BOOL OnApply() override;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnProtectClicked();
  afx_msg void OnKeepChanged();
  DECLARE_MESSAGE_MAP()

private:
  // The list position of the keep-for-ever entry.
  int keepForEverPosition() const { return m_bSharedDate ? 1 : 0; }

  CButton m_Protect;
  CComboBox m_Keep;
  CTapeApi *m_pApi;
  std::vector<uint32_t> m_Tapes;
  bool m_bFirstClick = true;
  bool m_bSharedDate = false;
  bool m_bAllLists = false;
};

} // namespace shelfview
