/*
 * Creates the three range controls as child windows of the system's own control classes. A Create
 * here first has its class registered, then passes that class name and a null window text to
 * CWnd::Create; the order matters, because a window of an unregistered class cannot be created.
 */
#include "platform/mfc/range_controls.h"

#include "platform/mfc/control_classes.h"

using tavisk::mfc::registerControlClasses;

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  registerControlClasses(ICC_BAR_CLASSES);
  return CWnd::Create(TRACKBAR_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  registerControlClasses(ICC_UPDOWN_CLASS);
  return CWnd::Create(UPDOWN_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  registerControlClasses(ICC_PROGRESS_CLASS);
  return CWnd::Create(PROGRESS_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}
