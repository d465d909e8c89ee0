// Property sheet pages: handles made from a PROPSHEETPAGE, their templates
// and titles, and the child dialog each becomes inside a sheet.
#include "platform/comctl/internal/property_sheet.h"

#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace tavisk::comctl {

namespace {

// Registry of the handles created and not yet destroyed. Lock guards Handles, and a handle is
// looked up here before it is followed.
struct LivePages {
  std::mutex Lock;
  std::set<HPROPSHEETPAGE> Handles;
};

LivePages &livePages() {
  static auto *L = new LivePages; // never destroyed: used from any thread
  return *L;
}

// Returns a borrowed pointer, null if nothing is found. Id stays 0 for a template in memory, which
// has no resource id.
const TaviskDialogTemplate *templateOf(const PROPSHEETPAGEA &In, WORD &Id) {
  Id = 0;
  if (In.dwFlags & PSP_DLGINDIRECT)
    return In.pResource;
  if (!In.pszTemplate)
    return nullptr;
  const TaviskResource *R = kernel::findResource(In.hInstance, RT_DIALOG, In.pszTemplate);
  if (!R)
    return nullptr;
  Id = R->Id;
  return static_cast<const TaviskDialogTemplate *>(R->Data);
}

std::string titleOf(const PROPSHEETPAGEA &In, const TaviskDialogTemplate &T) {
  if (!(In.dwFlags & PSP_USETITLE) || !In.pszTitle)
    return T.Caption ? T.Caption : "";
  if (!IS_INTRESOURCE(In.pszTitle))
    return In.pszTitle;
  const char *Text = nullptr;
  // With a buffer size of 0, LoadString stores a pointer to the resource's own text in Text
  // instead of copying it. The string is therefore built from the returned length, not up to a
  // terminator.
  const int Length = LoadString(In.hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(In.pszTitle)),
                                reinterpret_cast<LPSTR>(&Text), 0);
  return Length > 0 && Text ? std::string(Text, static_cast<size_t>(Length)) : std::string();
}

} // namespace

// Compares the pointer without following it, so a stale handle may be passed. The answer holds
// only for the moment of the call, as the lock is released on return.
bool isLivePage(HPROPSHEETPAGE Page) {
  LivePages &L = livePages();
  std::lock_guard<std::mutex> Guard(L.Lock);
  return Page && L.Handles.count(Page);
}

SIZE pageSize(HWND Sheet, const TaviskPropSheetPage &Page) {
  // Template sizes are in dialog units and are converted with the sheet's font, as the buttons
  // are.
  RECT R{0, 0, Page.Template->Width, Page.Template->Height};
  MapDialogRect(Sheet, &R);
  return SIZE{R.right, R.bottom};
}

HWND createPageWindow(HWND Sheet, TaviskPropSheetPage &Page) {
  PROPSHEETPAGEA &In = Page.page();
  if ((In.dwFlags & PSP_USECALLBACK) && In.pfnCallback && !In.pfnCallback(nullptr, PSPCB_CREATE, &In))
    return nullptr;
  // The page's own template, made a borderless child at the sheet's origin.
  TaviskDialogTemplate T = *Page.Template;
  // T is a copy, so the shared template stays unchanged. Dropping WS_VISIBLE makes the page start
  // hidden, and DS_CONTROL with WS_EX_CONTROLPARENT lets Tab move into its controls.
  T.Style = (T.Style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE |
                         WS_DISABLED | DS_MODALFRAME | DS_CENTER)) |
            WS_CHILD | DS_CONTROL;
  T.ExStyle |= WS_EX_CONTROLPARENT;
  T.X = T.Y = 0;
  // WM_INITDIALOG gets the page's stored structure, which stays valid until the page is destroyed.
  return CreateDialogIndirectParam(In.hInstance, &T, Sheet, In.pfnDlgProc,
                                   reinterpret_cast<LPARAM>(&In));
}

} // namespace tavisk::comctl

using namespace tavisk::comctl;

extern "C" {

HPROPSHEETPAGE CreatePropertySheetPage(LPCPROPSHEETPAGEA In) {
  if (!In || In->dwSize < PROPSHEETPAGEA_V1_SIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WORD Id = 0;
  const TaviskDialogTemplate *T = templateOf(*In, Id);
  if (!T) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto *Page = new TaviskPropSheetPage;
  // The whole structure as the program sized it, so data it keeps after the
  // platform's fields travels with the page.
  Page->Copy.assign(std::max<size_t>(In->dwSize, sizeof(PROPSHEETPAGEA)), 0);
  // The buffer is never smaller than the full structure, so for a V1 caller the header title
  // fields read as null. Pointers inside are copied as they are.
  std::memcpy(Page->Copy.data(), In, In->dwSize);
  Page->Template = T;
  Page->TemplateId = Id;
  Page->Title = titleOf(*In, *T);
  {
    LivePages &L = livePages();
    std::lock_guard<std::mutex> Guard(L.Lock);
    // Registered only once it is filled in, so other threads never find a half-built page.
    L.Handles.insert(Page);
  }
  PROPSHEETPAGEA &Copy = Page->page();
  if ((Copy.dwFlags & PSP_USEREFPARENT) && Copy.pcRefParent)
    ++*Copy.pcRefParent;
  return Page;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE Page) {
  {
    LivePages &L = livePages();
    std::lock_guard<std::mutex> Guard(L.Lock);
    // Erasing is also the test for validity: of two threads destroying the same handle, one
    // succeeds and the other gets FALSE.
    if (!Page || !L.Handles.erase(Page)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  PROPSHEETPAGEA &Copy = Page->page();
  // Runs outside the lock, so the callback may create or destroy other pages without deadlock.
  // Copy is still valid here.
  if ((Copy.dwFlags & PSP_USECALLBACK) && Copy.pfnCallback)
    Copy.pfnCallback(nullptr, PSPCB_RELEASE, &Copy);
  // The check for zero keeps the unsigned count from wrapping.
  if ((Copy.dwFlags & PSP_USEREFPARENT) && Copy.pcRefParent && *Copy.pcRefParent)
    --*Copy.pcRefParent;
  delete Page;
  return TRUE;
}
}
