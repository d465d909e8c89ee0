/*
 * Implements the writer's property page, which holds an ICapsink reference from OnConnect() to
 * OnDisconnect() and turns dirty on a button click or edit change.
 */
#include "filters/capsink/property_page.h"

#include "platform/user/user.h"

#include <new>

namespace capsink {

static constexpr int PageDialogId = 101;
static constexpr int PageTitleId = 1;
static constexpr WORD ButtonClicked = 0;   // BN_CLICKED
static constexpr WORD EditChanged = 0x300; // EN_CHANGE

CUnknown *CCapsinkPropertyPage::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Page = new (std::nothrow) CCapsinkPropertyPage(Outer, Result);
  // The nothrow new returns null instead of throwing, so the caller learns of it through Result.
  if (!Page)
    *Result = E_OUTOFMEMORY;
  return Page;
}

CCapsinkPropertyPage::CCapsinkPropertyPage(LPUNKNOWN Outer, HRESULT *Result)
    : CBasePropertyPage("Capsule Writer Property Page", Outer, PageDialogId, PageTitleId) {}

// Covers a page destroyed while still connected; after an earlier disconnect Capsink is null and
// nothing is released twice.
CCapsinkPropertyPage::~CCapsinkPropertyPage() { OnDisconnect(); }

HRESULT CCapsinkPropertyPage::OnConnect(IUnknown *Object) {
  if (!Object)
    return E_POINTER;
  return Object->QueryInterface(IID_ICapsink, reinterpret_cast<void **>(&Capsink));
}

HRESULT CCapsinkPropertyPage::OnDisconnect() {
  if (Capsink) {
    Capsink->Release();
    Capsink = nullptr;
  }
  return S_OK;
}

INT_PTR CCapsinkPropertyPage::OnReceiveMessage(HWND, UINT Message, WPARAM WParam, LPARAM) {
  if (Message != WM_COMMAND)
    return FALSE;
  WORD Code = HIWORD(WParam);
  if (Code != ButtonClicked && Code != EditChanged)
    return FALSE;
  SetDirty();
  return TRUE;
}

} // namespace capsink
