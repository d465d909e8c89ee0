// OleCreatePropertyFrame: each page object gets a site and the objects, and
// a sheet page of its size whose dialog is the window the page object makes
// its own dialog in. A page object saying it is dirty enables Apply; the
// sheet's PSN_APPLY applies through the page object.
#include "platform/comctl/property_frame.h"

#include "platform/com/counted.h"
#include "platform/comctl/property_sheet.h"
#include "platform/dshow/interfaces.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tavisk::comctl {

namespace {

struct FramePage;

// The page object's view of the frame.
class FrameSite final : public com::Counted<IPropertyPageSite, IID_IPropertyPageSite> {
public:
  FrameSite(FramePage &Page, LCID Locale) : Page(Page), Locale(Locale) {}
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD Flags) override;
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID *Out) override {
    if (!Out)
      return E_POINTER;
    *Out = Locale;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown **Out) override {
    if (Out)
      *Out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG *) override { return S_FALSE; }

private:
  // Not owned: the FramePage holds a reference to this site, and its destructor has the page
  // object drop the site before the FramePage goes.
  FramePage &Page;
  LCID Locale;
};

// Must stay at one address once built, because the site refers to it, the sheet's page carries a
// pointer to it and Template.Caption points into Title. Hence it lives on the heap behind a
// unique_ptr.
struct FramePage {
  IPropertyPage *Object = nullptr;
  FrameSite *Site = nullptr;
  std::string Title;
  TaviskDialogTemplate Template{};
  SIZE Size{0, 0};
  HWND Host = nullptr; // the sheet's page dialog

  // Also undoes a page that makePage left half connected, so either pointer may be null. The page
  // object is told to let go of the objects and the site before the frame gives up its own
  // references.
  ~FramePage() {
    if (Object) {
      Object->SetObjects(0, nullptr);
      Object->SetPageSite(nullptr);
      Object->Release();
    }
    if (Site)
      Site->Release();
  }
};

HRESULT STDMETHODCALLTYPE FrameSite::OnStatusChange(DWORD Flags) {
  // Host is set only between WM_INITDIALOG and WM_DESTROY, so a change reported outside that time
  // is ignored. Other flags have no effect, and nothing here sends PSM_UNCHANGED.
  if ((Flags & PROPPAGESTATUS_DIRTY) && Page.Host)
    SendMessage(GetParent(Page.Host), PSM_CHANGED, reinterpret_cast<WPARAM>(Page.Host), 0);
  return S_OK;
}

INT_PTR CALLBACK hostProc(HWND Host, UINT Message, WPARAM W, LPARAM L) {
  // Null until WM_INITDIALOG stores it; a dialog can receive messages before that, which is why
  // later cases test it.
  auto *Page = reinterpret_cast<FramePage *>(GetWindowLongPtr(Host, DWLP_USER));
  switch (Message) {
  case WM_INITDIALOG: {
    // For a sheet page, L is the PROPSHEETPAGE, whose own lParam OleCreatePropertyFrame set to the
    // FramePage.
    Page = reinterpret_cast<FramePage *>(reinterpret_cast<const PROPSHEETPAGE *>(L)->lParam);
    SetWindowLongPtr(Host, DWLP_USER, reinterpret_cast<LONG_PTR>(Page));
    Page->Host = Host;
    const RECT Area{0, 0, Page->Size.cx, Page->Size.cy};
    if (SUCCEEDED(Page->Object->Activate(Host, &Area, TRUE)))
      Page->Object->Show(SW_SHOWNORMAL);
    return TRUE;
  }
  case WM_NOTIFY: {
    const auto *Note = reinterpret_cast<const NMHDR *>(L);
    // Other notifications are left unhandled, so the page never refuses to be left or cancelled.
    if (!Page || !Note || Note->code != PSN_APPLY)
      return FALSE;
    LRESULT Answer = PSNRET_NOERROR;
    // OK notifies every page opened so far, so one that isn't dirty is passed over and counts as
    // applied. A failed Apply makes the sheet stop there and stay open.
    if (Page->Object->IsPageDirty() == S_OK && FAILED(Page->Object->Apply()))
      Answer = PSNRET_INVALID_NOCHANGEPAGE;
    // The return value of a dialog procedure only says the message was handled; the sheet reads
    // the real answer from here.
    SetWindowLongPtr(Host, DWLP_MSGRESULT, Answer);
    return TRUE;
  }
  case WM_DESTROY:
    if (Page) {
      // WM_DESTROY reaches the host before its children are destroyed, so the page object can
      // still take down its own window in order.
      Page->Object->Deactivate();
      Page->Host = nullptr;
    }
    return FALSE;
  default:
    return FALSE;
  }
}

// Out is set only on success. On an early return the local FramePage is destroyed, and its
// destructor disconnects whatever had been connected.
HRESULT makePage(const CLSID &Class, ULONG ObjectCount, LPUNKNOWN *Objects, LCID Locale,
                 std::unique_ptr<FramePage> &Out) {
  auto Page = std::make_unique<FramePage>();
  HRESULT Result = CoCreateInstance(Class, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                    reinterpret_cast<void **>(&Page->Object));
  if (FAILED(Result))
    return Result;
  Page->Site = new FrameSite(*Page, Locale);
  if (FAILED(Result = Page->Object->SetPageSite(Page->Site)) ||
      FAILED(Result = Page->Object->SetObjects(ObjectCount, Objects)))
    return Result;
  PROPPAGEINFO Info{};
  Info.cb = sizeof Info;
  if (FAILED(Result = Page->Object->GetPageInfo(&Info)))
    return Result;
  // The strings in Info were allocated for the caller, so the title is copied before all three are
  // freed. CoTaskMemFree accepts null for those the page left out.
  Page->Title = Info.pszTitle ? Info.pszTitle : "";
  Page->Size = Info.size;
  CoTaskMemFree(Info.pszTitle);
  CoTaskMemFree(Info.pszDocString);
  CoTaskMemFree(Info.pszHelpFile);
  // The sheet's page in dialog units of its 8-point font (6 x 13 pixels per
  // 4 x 8 units), rounded up so the page object's dialog fits.
  Page->Template.Style = WS_CHILD | DS_CONTROL;
  // A width of 200 pixels gives (800 + 5) / 6 = 134 units, which is 201 pixels; rounding down
  // would give 133 and cut the page short. A size of zero still yields one unit.
  Page->Template.Width = static_cast<short>((std::max<LONG>(Page->Size.cx, 1) * 4 + 5) / 6);
  Page->Template.Height = static_cast<short>((std::max<LONG>(Page->Size.cy, 1) * 8 + 12) / 13);
  Page->Template.FontSize = 8;
  // Points into Title, which must not change from here on.
  Page->Template.Caption = Page->Title.c_str();
  Out = std::move(Page);
  return S_OK;
}

} // namespace

} // namespace tavisk::comctl

using namespace tavisk::comctl;

extern "C" {

HRESULT OleCreatePropertyFrame(HWND Owner, UINT, UINT, LPCOLESTR Caption, ULONG ObjectCount, LPUNKNOWN *Objects,
                               ULONG PageCount, LPCLSID Pages, LCID Locale, DWORD, LPVOID) {
  // A missing array is reported before an empty one: a count with a null pointer gives E_POINTER,
  // a zero count E_INVALIDARG.
  if ((ObjectCount && !Objects) || (PageCount && !Pages))
    return E_POINTER;
  if (!ObjectCount || !PageCount)
    return E_INVALIDARG;
  // Owns the pages until the sheet has closed, as Sheets below only points into them. If a later
  // page fails, those already made are released on return.
  std::vector<std::unique_ptr<FramePage>> Made;
  for (ULONG I = 0; I < PageCount; ++I) {
    std::unique_ptr<FramePage> Page;
    if (const HRESULT Result = makePage(Pages[I], ObjectCount, Objects, Locale, Page); FAILED(Result))
      return Result;
    Made.push_back(std::move(Page));
  }
  std::vector<PROPSHEETPAGE> Sheets(Made.size());
  for (size_t I = 0; I < Made.size(); ++I) {
    PROPSHEETPAGE &P = Sheets[I];
    P.dwSize = sizeof P;
    P.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
    P.pResource = &Made[I]->Template;
    P.pszTitle = Made[I]->Title.c_str();
    P.pfnDlgProc = hostProc;
    P.lParam = reinterpret_cast<LPARAM>(Made[I].get());
  }
  const std::string Title = std::string(Caption ? Caption : "") + " Properties";
  PROPSHEETHEADER Header{};
  Header.dwSize = sizeof Header;
  // PSH_PROPSHEETPAGE makes the sheet read ppsp as an array of structures, stepping by each
  // dwSize, instead of as ready-made handles.
  Header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP;
  Header.hwndParent = Owner;
  Header.pszCaption = Title.c_str();
  Header.nPages = static_cast<UINT>(Sheets.size());
  Header.ppsp = Sheets.data();
  // Without PSH_MODELESS this call returns only after the sheet closes, which keeps the local
  // titles, templates and pages valid throughout. Cancelling is also S_OK; only a negative result,
  // when the sheet could not run, becomes E_FAIL.
  return PropertySheet(&Header) < 0 ? E_FAIL : S_OK;
}

HRESULT OleCreatePropertyFrameIndirect(LPOCPFIPARAMS Params) {
  if (!Params)
    return E_POINTER;
  if (Params->cbStructSize != sizeof(OCPFIPARAMS))
    return E_INVALIDARG;
  return OleCreatePropertyFrame(Params->hWndOwner, static_cast<UINT>(Params->x), static_cast<UINT>(Params->y),
                                Params->lpszCaption, Params->cObjects, Params->lplpUnk, Params->cPages,
                                Params->lpPages, Params->lcid, 0, nullptr);
}
}
