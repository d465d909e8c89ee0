// The two capsule password dialogs. The set-password dialog takes a new
// password twice (at most 16 characters, masked); the remove-password
// dialog takes the current one, which must match exactly, letter case
// included. A mistyped confirmation or a wrong password never reaches the
// database: message 903, and the text is selected for retyping. DoModal
// answers OK only once the capsule's password was changed. Passwords are
// never traced or shown.
#pragma once

#include "platform/mfc/mfc.h"

namespace shelfview {

class CTapeApi;

class CSetPasswordDialog : public CDialog {
public:
  CSetPasswordDialog(CTapeApi *Api, DWORD TapeID, CWnd *Parent = nullptr);
  ~CSetPasswordDialog() override;

  static constexpr int MaxPassword = 16;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnChanged();
  DECLARE_MESSAGE_MAP()

private:
  void retype();

  CEdit m_Password;
  CEdit m_Confirm;
  CTapeApi *m_pApi;
  DWORD m_dwTapeID;
};

class CRemovePasswordDialog : public CDialog {
public:
  CRemovePasswordDialog(CTapeApi *Api, DWORD TapeID, CWnd *Parent = nullptr);
  ~CRemovePasswordDialog() override;

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnChanged();
  DECLARE_MESSAGE_MAP()

private:
  CEdit m_Password;
  CTapeApi *m_pApi;
  DWORD m_dwTapeID;
};

} // namespace shelfview
