#include "platform/dshow/base/property_page.h"

#include <cstring>

CBasePropertyPage::CBasePropertyPage(LPCSTR Name, LPUNKNOWN Outer, int DialogId, int TitleId)
    : CUnknown(Name, Outer), m_DialogId(DialogId), m_TitleId(TitleId) {}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_pObject)
    m_pObject->Release();
  if (m_pPageSite)
    m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IPropertyPage)
    return GetInterface(static_cast<IPropertyPage *>(this), Object);
  return CUnknown::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite *Site) {
  if (Site) {
    if (m_pPageSite)
      return E_UNEXPECTED;
    m_pPageSite = Site;
    Site->AddRef();
  } else if (m_pPageSite) {
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND, LPCRECT, BOOL) { return E_NOTIMPL; }

STDMETHODIMP CBasePropertyPage::Deactivate() { return S_OK; }

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO *Info) {
  if (!Info)
    return E_POINTER;
  std::memset(Info, 0, sizeof *Info);
  Info->cb = sizeof *Info;
  std::string Text = Title();
  Info->pszTitle = static_cast<char *>(CoTaskMemAlloc(Text.size() + 1));
  if (!Info->pszTitle)
    return E_OUTOFMEMORY;
  std::memcpy(Info->pszTitle, Text.c_str(), Text.size() + 1);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG Count, IUnknown **Objects) {
  if (Count == 0) {
    if (!m_pObject)
      return S_OK;
    HRESULT Result = OnDisconnect();
    m_pObject->Release();
    m_pObject = nullptr;
    m_bDirty = FALSE;
    return Result;
  }
  if (!Objects || !Objects[0])
    return E_POINTER;
  if (m_pObject) {
    OnDisconnect();
    m_pObject->Release();
    m_pObject = nullptr;
  }
  HRESULT Result = OnConnect(Objects[0]);
  if (FAILED(Result))
    return Result;
  m_pObject = Objects[0];
  m_pObject->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_pObject)
    return E_UNEXPECTED;
  if (!m_bDirty)
    return S_OK;
  HRESULT Result = OnApplyChanges();
  if (SUCCEEDED(Result))
    m_bDirty = FALSE;
  return Result;
}

void CBasePropertyPage::SetDirty() {
  m_bDirty = TRUE;
  if (m_pPageSite)
    m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}
