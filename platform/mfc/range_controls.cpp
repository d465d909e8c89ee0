#include "platform/mfc/range_controls.h"

namespace {

// The control classes are registered on first use, as a program would ask.
void registerClasses(DWORD Classes) {
  INITCOMMONCONTROLSEX Init{};
  Init.dwSize = sizeof Init;
  Init.dwICC = Classes;
  InitCommonControlsEx(&Init);
}

} // namespace

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  registerClasses(ICC_BAR_CLASSES);
  return CWnd::Create(TRACKBAR_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  registerClasses(ICC_UPDOWN_CLASS);
  return CWnd::Create(UPDOWN_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  registerClasses(ICC_PROGRESS_CLASS);
  return CWnd::Create(PROGRESS_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}
