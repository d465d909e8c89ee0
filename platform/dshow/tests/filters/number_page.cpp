/*
 * Implements a COM object holding one number and the property page that edits it. The page asks
 * the connected object for ITestNumber, copies the number into an edit field on activation and
 * writes it back on apply. Connecting comes first and disconnecting last, because the page holds a
 * reference in between.
 */
#include "number_page.h"

#include <new>

namespace tavisk::dshow::test {

CUnknown *NumberHolder::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Made = new (std::nothrow) NumberHolder(Outer);
  if (!Made && Result)
    *Result = E_OUTOFMEMORY;
  return Made;
}

STDMETHODIMP NumberHolder::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_ITestNumber)
    return GetInterface(static_cast<ITestNumber *>(this), Object);
  if (Iid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages *>(this), Object);
  return CUnknown::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP NumberHolder::GetNumber(LONG *Value) {
  if (!Value)
    return E_POINTER;
  *Value = Number;
  return S_OK;
}

STDMETHODIMP NumberHolder::SetNumber(LONG Value) {
  // Negative numbers are refused and the old value stays.
  if (Value < 0)
    return E_INVALIDARG;
  Number = Value;
  return S_OK;
}

STDMETHODIMP NumberHolder::GetPages(CAUUID *Pages) {
  if (!Pages)
    return E_POINTER;
  Pages->cElems = 1;
  // The array passes to the caller, who frees it with CoTaskMemFree.
  Pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
  if (!Pages->pElems)
    return E_OUTOFMEMORY;
  Pages->pElems[0] = CLSID_TestNumberPage;
  return S_OK;
}

CUnknown *HolderPage::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Made = new (std::nothrow) HolderPage(Outer);
  if (!Made && Result)
    *Result = E_OUTOFMEMORY;
  return Made;
}

HRESULT HolderPage::OnConnect(IUnknown *Object) {
  // A successful query adds the reference that OnDisconnect releases.
  return Object->QueryInterface(IID_ITestNumber, reinterpret_cast<void **>(&Holder));
}

HRESULT HolderPage::OnDisconnect() {
  if (Holder)
    Holder->Release();
  Holder = nullptr;
  return S_OK;
}

HRESULT HolderPage::OnActivate() {
  ++Activations;
  LONG Value = 0;
  if (Holder)
    Holder->GetNumber(&Value);
  // SetDlgItemInt raises EN_CHANGE before it returns; the flag keeps that from marking the page
  // dirty.
  Filling = true;
  SetDlgItemInt(m_Dlg, IDC_NUMBER, static_cast<UINT>(Value), TRUE);
  Filling = false;
  return S_OK;
}

HRESULT HolderPage::OnDeactivate() {
  ++Deactivations;
  return S_OK;
}

HRESULT HolderPage::OnApplyChanges() {
  ++Applies;
  BOOL Read = FALSE;
  const int Value = static_cast<int>(GetDlgItemInt(m_Dlg, IDC_NUMBER, &Read, TRUE));
  // Read stays FALSE for an empty or non-numeric field. A field with -5 reads fine and is then
  // refused by SetNumber.
  if (!Read || !Holder)
    return E_FAIL;
  return Holder->SetNumber(Value);
}

INT_PTR HolderPage::OnReceiveMessage(HWND, UINT Message, WPARAM W, LPARAM) {
  if (Message == WM_COMMAND && LOWORD(W) == IDC_NUMBER && HIWORD(W) == EN_CHANGE && !Filling) {
    SetDirty();
    return TRUE;
  }
  return FALSE;
}

} // namespace tavisk::dshow::test
