/*
 * Lets the user choose the channel mode through IMadecChannel. Connecting reads the mode into
 * m_Mode, a button click changes only that copy, and applying writes it to the filter. The
 * interface is held from OnConnect to OnDisconnect, and applying without it returns E_UNEXPECTED.
 */
#include "filters/madecfilt/audio_page.h"

#include <new>

#include "platform/user/user.h"

namespace madecfilt {

AudioSelectorPage::AudioSelectorPage(LPUNKNOWN Outer)
    : CBasePropertyPage("MPEG Audio Properties", Outer, kPageDialogId, kPageTitleId) {}

CUnknown *AudioSelectorPage::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Page = new (std::nothrow) AudioSelectorPage(Outer);
  if (!Page && Result)
    *Result = E_OUTOFMEMORY;
  return Page;
}

HRESULT AudioSelectorPage::OnConnect(IUnknown *Object) {
  IMadecChannel *Channel = nullptr;
  if (FAILED(Object->QueryInterface(IID_IMadecChannel, reinterpret_cast<void **>(&Channel))))
    return E_NOINTERFACE;
  // QueryInterface has already added the reference that OnDisconnect releases.
  m_pChannel = Channel;
  m_pChannel->GetChannelMode(&m_Mode);
  return S_OK;
}

HRESULT AudioSelectorPage::OnDisconnect() {
  if (!m_pChannel)
    return E_UNEXPECTED;
  m_pChannel->Release();
  m_pChannel = nullptr;
  return S_OK;
}

HRESULT AudioSelectorPage::OnApplyChanges() {
  if (!m_pChannel)
    return E_UNEXPECTED;
  m_pChannel->SetChannelMode(m_Mode);
  // Reading back leaves the page with the mode the filter reports.
  m_pChannel->GetChannelMode(&m_Mode);
  return S_OK;
}

INT_PTR AudioSelectorPage::OnReceiveMessage(HWND Dialog, UINT Message, WPARAM WParam, LPARAM) {
  switch (Message) {
  case WM_INITDIALOG:
    // Mode 2 gives 1006 + 2 = 1008; mode 5 is out of range and gives 0.
    m_CheckedButton = m_Mode >= 0 && m_Mode <= 2 ? kButtonStereo + m_Mode : 0;
    // A mode without a button checks none.
    if (Dialog)
      for (int Id = kButtonStereo; Id <= kButtonRight; ++Id)
        CheckDlgButton(Dialog, Id, Id == m_CheckedButton ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
  case WM_COMMAND: {
    const int Id = int(WParam & 0xFFFF);
    if (Id < kButtonStereo || Id > kButtonRight)
      return FALSE;
    m_Mode = Id - kButtonStereo;
    m_CheckedButton = Id;
    SetDirty();
    return TRUE;
  }
  default:
    return FALSE;
  }
}

}  // namespace madecfilt
