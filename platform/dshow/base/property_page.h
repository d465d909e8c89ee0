// CBasePropertyPage, headless until the user-interface layer can show it:
// a page connects to its object, becomes dirty, tells its site, and applies.
// Activate, which would make the page's dialog, answers E_NOTIMPL.
#pragma once

#include "platform/dshow/base/unknown.h"

#include <string>

class CBasePropertyPage : public CUnknown, public IPropertyPage {
public:
  CBasePropertyPage(LPCSTR Name, LPUNKNOWN Outer, int DialogId, int TitleId);
  ~CBasePropertyPage() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP SetPageSite(IPropertyPageSite *Site) override;
  STDMETHODIMP Activate(HWND Parent, LPCRECT Rect, BOOL Modal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO *Info) override;
  // Count 0 disconnects; otherwise the page works on the first object.
  STDMETHODIMP SetObjects(ULONG Count, IUnknown **Objects) override;
  STDMETHODIMP Show(UINT) override { return S_OK; }
  STDMETHODIMP Move(LPCRECT) override { return S_OK; }
  STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  // Applies the changes of a dirty page through OnApplyChanges.
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG *) override { return E_NOTIMPL; }

  // What a derived page does.
  virtual HRESULT OnConnect(IUnknown *Object) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  // The page's title (the title resource's text once resources are loaded).
  virtual std::string Title() { return ObjectNameText(); }

protected:
  // Marks the page changed and tells the site.
  void SetDirty();

  IPropertyPageSite *m_pPageSite = nullptr;
  IUnknown *m_pObject = nullptr;
  BOOL m_bDirty = FALSE;
  int m_DialogId;
  int m_TitleId;
};
