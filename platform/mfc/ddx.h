// Dialog data exchange: DoDataExchange lists, for each control, a DDX_ call
// that moves its value between the control and a member, and DDV_ calls
// that check the value just read:
//
//   void CConnectDlg::DoDataExchange(CDataExchange *pDX) {
//     DDX_Text(pDX, IDC_PORT, m_nPort);
//     DDV_MinMaxUInt(pDX, m_nPort, 1, 65535);
//     DDX_Check(pDX, IDC_REMEMBER, m_bRemember);
//   }
//
// When reading (UpdateData(TRUE)) a value that does not parse or fails its
// check shows a message box, puts the focus on the control (an edit's text
// selected) and stops the exchange: UpdateData returns FALSE.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/wnd.h"

class TAVISK_PLATFORM_API CDataExchange {
public:
  CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate);

  BOOL m_bSaveAndValidate;
  CWnd *m_pDlgWnd;

  // The control nIDC, remembered as the one the next DDV_ call checks.
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Focus to the last control prepared, then the exchange stops.
  [[noreturn]] void Fail();

  HWND m_idLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

// Text of an edit (or any control): strings as they are, numbers in decimal.
TAVISK_PLATFORM_API void DDX_Text(CDataExchange *pDX, int nIDC, CString &value);
TAVISK_PLATFORM_API void DDX_Text(CDataExchange *pDX, int nIDC, int &value);
TAVISK_PLATFORM_API void DDX_Text(CDataExchange *pDX, int nIDC, UINT &value); // also DWORD
TAVISK_PLATFORM_API void DDX_Text(CDataExchange *pDX, int nIDC, long &value);
TAVISK_PLATFORM_API void DDX_Text(CDataExchange *pDX, int nIDC, double &value);
// A check box's state: 0, 1, or 2 for indeterminate.
TAVISK_PLATFORM_API void DDX_Check(CDataExchange *pDX, int nIDC, int &value);
// The group of radio buttons starting at nIDC: the index of the checked
// one, -1 for none.
TAVISK_PLATFORM_API void DDX_Radio(CDataExchange *pDX, int nIDC, int &value);
// The selected index of a list or combo box (-1 for none).
TAVISK_PLATFORM_API void DDX_LBIndex(CDataExchange *pDX, int nIDC, int &index);
TAVISK_PLATFORM_API void DDX_CBIndex(CDataExchange *pDX, int nIDC, int &index);
// The selected item's text; writing selects the first item that starts
// with the text (a combo box with an edit field shows the text itself when
// none does).
TAVISK_PLATFORM_API void DDX_LBString(CDataExchange *pDX, int nIDC, CString &value);
TAVISK_PLATFORM_API void DDX_CBString(CDataExchange *pDX, int nIDC, CString &value);
// Binds rControl to the control nIDC once (SubclassDlgItem).
TAVISK_PLATFORM_API void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);

TAVISK_PLATFORM_API void DDV_MinMaxInt(CDataExchange *pDX, int value, int minVal, int maxVal);
TAVISK_PLATFORM_API void DDV_MinMaxUInt(CDataExchange *pDX, UINT value, UINT minVal, UINT maxVal);
TAVISK_PLATFORM_API void DDV_MinMaxDWord(CDataExchange *pDX, DWORD value, DWORD minVal,
                                         DWORD maxVal);
TAVISK_PLATFORM_API void DDV_MinMaxLong(CDataExchange *pDX, long value, long minVal, long maxVal);
TAVISK_PLATFORM_API void DDV_MinMaxDouble(CDataExchange *pDX, const double &value, double minVal,
                                          double maxVal);
// Reading: at most nChars bytes; writing: limits the edit to that many.
TAVISK_PLATFORM_API void DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars);
