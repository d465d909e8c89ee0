// CBasePropertyPage: a component's property page. Activate makes the page's
// dialog (its module's dialog template) a child of the site's window; the
// page connects to its object, becomes dirty, tells its site, and applies
// through OnApplyChanges.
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
  // Makes the dialog (hidden) in Parent at Rect and runs OnActivate.
  STDMETHODIMP Activate(HWND Parent, LPCRECT Rect, BOOL Modal) override;
  // Runs OnDeactivate and destroys the dialog.
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO *Info) override;
  // Count 0 disconnects; otherwise the page works on the first object.
  STDMETHODIMP SetObjects(ULONG Count, IUnknown **Objects) override;
  STDMETHODIMP Show(UINT Command) override;
  STDMETHODIMP Move(LPCRECT Rect) override;
  STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  // Applies the changes of a dirty page through OnApplyChanges.
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  // S_OK when the page's dialog took the message as a dialog key.
  STDMETHODIMP TranslateAccelerator(MSG *Message) override;

  // What a derived page does.
  virtual HRESULT OnConnect(IUnknown *Object) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  // The page dialog's messages; TRUE when handled.
  virtual INT_PTR OnReceiveMessage(HWND Window, UINT Message, WPARAM W, LPARAM L) { return FALSE; }
  // The page's title: the module's string TitleId, else the object's name.
  virtual std::string Title();

  // The module the page's class lives in, whose resources hold its dialog.
  HINSTANCE moduleInstance() const;

protected:
  // Marks the page changed and tells the site.
  void SetDirty();

  IPropertyPageSite *m_pPageSite = nullptr;
  IUnknown *m_pObject = nullptr;
  BOOL m_bDirty = FALSE;
  HWND m_hwnd = nullptr; // the page's dialog while active
  HWND m_Dlg = nullptr;  // the same, as the dialog procedure first saw it
  int m_DialogId;
  int m_TitleId;

private:
  static INT_PTR CALLBACK dialogProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
};
