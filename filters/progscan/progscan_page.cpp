/*
 * Shows the filter's mode as radio buttons and changes it through IProgscanMode. OnConnect takes
 * the interface and reads the mode, the dialog's messages show it and send each click straight to
 * the filter, and OnDisconnect writes the page's copy back and lets the interface go.
 */
#include "filters/progscan/progscan_page.h"

#include <new>

#include "platform/user/user.h"

namespace progscan {

CProgscanPropertyPage::CProgscanPropertyPage(LPUNKNOWN Outer)
    : CBasePropertyPage("progscan Property Page", Outer, kPageDialogId, kPageTitleId) {}

CUnknown *CProgscanPropertyPage::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Page = new (std::nothrow) CProgscanPropertyPage(Outer);
  if (!Page && Result)
    *Result = E_OUTOFMEMORY;
  return Page;
}

HRESULT CProgscanPropertyPage::OnConnect(IUnknown *Object) {
  IProgscanMode *Mode = nullptr;
  if (FAILED(Object->QueryInterface(IID_IProgscanMode, reinterpret_cast<void **>(&Mode))))
    return E_NOINTERFACE;
  // QueryInterface has already added the reference held here; OnDisconnect releases it.
  m_pMode = Mode;
  m_pMode->get_DeInterMode(&m_Mode);
  return S_OK;
}

HRESULT CProgscanPropertyPage::OnDisconnect() {
  if (!m_pMode)
    return E_UNEXPECTED;
  m_pMode->put_DeInterMode(m_Mode);
  m_pMode->Release();
  m_pMode = nullptr;
  return S_OK;
}

HRESULT CProgscanPropertyPage::OnApplyChanges() {
  // Clicks have already reached the filter, so there is nothing to send; the page's copy is
  // refreshed from the filter instead.
  if (m_pMode)
    m_pMode->get_DeInterMode(&m_Mode);
  return S_OK;
}

INT_PTR CProgscanPropertyPage::OnReceiveMessage(HWND Dialog, UINT Message, WPARAM WParam, LPARAM) {
  switch (Message) {
  case WM_INITDIALOG:
    // Modes the page has no button for show as None, which is how they work.
    m_CheckedButton = m_Mode == 1 ? kButtonAverage : m_Mode == 2 ? kButtonAdaptive0 : kButtonNone;
    if (Dialog)
      CheckRadioButton(Dialog, kButtonNone, kButtonAdaptive0, m_CheckedButton);
    return TRUE;
  case WM_COMMAND: {
    const int Id = int(WParam & 0xFFFF);
    if (Id >= kButtonNone && Id <= kButtonAdaptive0) {
      // The button numbers run in mode order, so the difference is the mode: 1002 - 1000 = 2,
      // Adaptive0.
      m_Mode = Id - kButtonNone;
      m_CheckedButton = Id;
    }
    if (m_pMode)
      m_pMode->put_DeInterMode(m_Mode);
    SetDirty();
    return TRUE;
  }
  default:
    return FALSE;
  }
}

}  // namespace progscan
