/*
 * Runs a property page as a child dialog inside a host's window, built from a dialog template in
 * the module's resources. The host gives it a site and an object, calls Activate to create the
 * hidden window, and Show to make it visible. Window messages pass through dialogProc to
 * OnReceiveMessage, and edits are noted with SetDirty. Apply then hands the changes to
 * OnApplyChanges, which needs an object to be set.
 */
#include "platform/dshow/base/property_page.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <cstring>
#include <dlfcn.h>

namespace {

// Page dialogs are made with the 8-point dialog font: 6 x 13 pixels per
// 4 x 8 dialog units.
constexpr int BaseX = 6, BaseY = 13;

// Null when the module has no dialog with this id; moduleInstance uses that to test a module.
const TaviskDialogTemplate *pageTemplate(HINSTANCE Module, int Id) {
  const TaviskResource *R = tavisk::kernel::findResource(Module, RT_DIALOG, MAKEINTRESOURCE(Id));
  return R ? static_cast<const TaviskDialogTemplate *>(R->Data) : nullptr;
}

} // namespace

CBasePropertyPage::CBasePropertyPage(LPCSTR Name, LPUNKNOWN Outer, int DialogId, int TitleId)
    : CUnknown(Name, Outer), m_DialogId(DialogId), m_TitleId(TitleId) {}

// Neither OnDeactivate nor OnDisconnect is called here, so a host that needs them must call
// Deactivate and SetObjects with a count of zero first.
CBasePropertyPage::~CBasePropertyPage() {
  if (m_hwnd && IsWindow(m_hwnd))
    DestroyWindow(m_hwnd);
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

HINSTANCE CBasePropertyPage::moduleInstance() const {
  // The base classes are linked into each module: the module holding this
  // code is the page's.
  Dl_info Info{};
  if (::dladdr(reinterpret_cast<void *>(&CBasePropertyPage::dialogProc), &Info) && Info.dli_fname) {
    // RTLD_NOLOAD only finds a module that is already loaded, but a found handle still counts as
    // one more reference, which has to be closed.
    if (void *Handle = ::dlopen(Info.dli_fname, RTLD_NOW | RTLD_NOLOAD)) {
      ::dlclose(Handle); // the module stays loaded by its own references
      // A module without the page's dialog is not used; the main program's module is returned
      // instead.
      if (pageTemplate(static_cast<HINSTANCE>(Handle), m_DialogId))
        return static_cast<HINSTANCE>(Handle);
    }
  }
  return GetModuleHandle(nullptr);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite *Site) {
  if (Site) {
    // A second site is refused until the first has been cleared with null.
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

INT_PTR CALLBACK CBasePropertyPage::dialogProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  CBasePropertyPage *Page = nullptr;
  if (Message == WM_INITDIALOG) {
    Page = reinterpret_cast<CBasePropertyPage *>(L);
    // The page pointer comes only with WM_INITDIALOG, so it is stored in the window for later
    // messages. Messages that arrive before it find no pointer and are left to the default
    // handling.
    SetWindowLongPtr(Window, DWLP_USER, L);
    Page->m_Dlg = Window;
    Page->m_hwnd = Window;
  } else {
    Page = reinterpret_cast<CBasePropertyPage *>(GetWindowLongPtr(Window, DWLP_USER));
  }
  if (!Page)
    return FALSE;
  const INT_PTR Handled = Page->OnReceiveMessage(Window, Message, W, L);
  // TRUE lets the dialog manager set the initial focus, whatever the page's handler answered.
  return Message == WM_INITDIALOG ? TRUE : Handled;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND Parent, LPCRECT Rect, BOOL) {
  if (!Rect)
    return E_POINTER;
  if (!Parent || !IsWindow(Parent))
    return E_INVALIDARG;
  if (m_hwnd)
    return E_UNEXPECTED;
  const HINSTANCE Module = moduleInstance();
  const TaviskDialogTemplate *Found = pageTemplate(Module, m_DialogId);
  if (!Found)
    return E_FAIL;
  // Whatever the template says, the page is a hidden child of the site.
  TaviskDialogTemplate T = *Found;
  T.Style = (T.Style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | DS_MODALFRAME |
                         DS_CENTER)) |
            WS_CHILD | DS_CONTROL;
  // Lets the Tab key move from the host dialog into the page's controls.
  T.ExStyle |= WS_EX_CONTROLPARENT;
  T.X = T.Y = 0;
  // dialogProc sets m_hwnd during this call, so a null here means that the page was never
  // initialized.
  if (!CreateDialogIndirectParam(Module, &T, Parent, dialogProc, reinterpret_cast<LPARAM>(this)) || !m_hwnd)
    return E_OUTOFMEMORY;
  const HRESULT Result = OnActivate();
  if (FAILED(Result)) {
    // This runs OnDeactivate even though OnActivate failed, so that hook must cope with a
    // half-prepared page.
    Deactivate();
    return Result;
  }
  Move(Rect);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (!m_hwnd)
    return S_OK;
  // Called while the window still exists, so the page can read its controls. The window is
  // destroyed even if the hook fails.
  const HRESULT Result = OnDeactivate();
  if (IsWindow(m_hwnd))
    DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  m_Dlg = nullptr;
  return Result;
}

std::string CBasePropertyPage::Title() {
  const char *Text = nullptr;
  // With a buffer size of 0, LoadString stores a pointer to the resource text itself. That text
  // need not end in a zero, so the string is built from the returned length.
  const int Length = m_TitleId > 0 ? LoadString(moduleInstance(), static_cast<UINT>(m_TitleId),
                                                reinterpret_cast<LPSTR>(&Text), 0)
                                   : 0;
  return Length > 0 && Text ? std::string(Text, static_cast<size_t>(Length)) : ObjectNameText();
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO *Info) {
  if (!Info)
    return E_POINTER;
  std::memset(Info, 0, sizeof *Info);
  Info->cb = sizeof *Info;
  // Converts dialog units to pixels: a 200 x 100 template gives 200 * 6 / 4 = 300 by 100 * 13 / 8
  // = 162.5, which MulDiv rounds to 163. Without a template the size stays zero.
  if (const TaviskDialogTemplate *T = pageTemplate(moduleInstance(), m_DialogId))
    Info->size = SIZE{MulDiv(T->Width, BaseX, 4), MulDiv(T->Height, BaseY, 8)};
  std::string Text = Title();
  Info->pszTitle = static_cast<char *>(CoTaskMemAlloc(Text.size() + 1));
  if (!Info->pszTitle)
    return E_OUTOFMEMORY;
  std::memcpy(Info->pszTitle, Text.c_str(), Text.size() + 1);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG Count, IUnknown **Objects) {
  // A count of zero disconnects the page. Otherwise only the first object is used.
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
  // The old object is already gone at this point, so a failure leaves the page with none. The new
  // one is stored only after OnConnect accepts it.
  HRESULT Result = OnConnect(Objects[0]);
  if (FAILED(Result))
    return Result;
  m_pObject = Objects[0];
  m_pObject->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Show(UINT Command) {
  if (!m_hwnd)
    return E_UNEXPECTED;
  ShowWindow(m_hwnd, static_cast<int>(Command));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT Rect) {
  if (!Rect)
    return E_POINTER;
  if (!m_hwnd)
    return E_UNEXPECTED;
  MoveWindow(m_hwnd, Rect->left, Rect->top, Rect->right - Rect->left, Rect->bottom - Rect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG *Message) {
  if (!Message)
    return E_POINTER;
  // S_FALSE tells the host that the page did not use the message.
  return m_hwnd && IsDialogMessage(m_hwnd, Message) ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_pObject)
    return E_UNEXPECTED;
  if (!m_bDirty)
    return S_OK;
  HRESULT Result = OnApplyChanges();
  // After a failure the page stays dirty, so Apply can be tried again.
  if (SUCCEEDED(Result))
    m_bDirty = FALSE;
  return Result;
}

void CBasePropertyPage::SetDirty() {
  // Set before the site is told, so a site that calls back at once finds the page dirty.
  m_bDirty = TRUE;
  if (m_pPageSite)
    m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}
