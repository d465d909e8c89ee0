/*
 * Creates COM automation objects by class id and calls their methods by number through IDispatch.
 * OutsideObject owns one interface pointer, and a failed creation simply leaves it empty.
 * SystemEventRegistration keeps such an object from Register to Unregister, while CallUiHelper
 * makes one for a single call.
 */
#include "schedmgr/app/outside_objects.h"

#include <algorithm>
#include <vector>

namespace schedmgr {

VARIANT variantI4(uint32_t Value) {
  VARIANT V;
  VariantInit(&V);
  V.vt = VT_I4;
  V.lVal = LONG(Value);
  return V;
}

OutsideObject::OutsideObject(const GUID &Clsid) {
  void *Made = nullptr;
  if (SUCCEEDED(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch, &Made)))
    Dispatch = static_cast<IDispatch *>(Made);
}

OutsideObject &OutsideObject::operator=(OutsideObject &&Other) noexcept {
  if (this != &Other) {
    // The interface held so far is released before the other one is taken over. Other is then
    // emptied, so that only one owner releases it.
    reset();
    Dispatch = Other.Dispatch;
    Other.Dispatch = nullptr;
  }
  return *this;
}

void OutsideObject::reset() {
  if (Dispatch)
    Dispatch->Release();
  Dispatch = nullptr;
}

HRESULT OutsideObject::call(DISPID Id, std::initializer_list<VARIANT> Args, LONG *Result) {
  if (!Dispatch)
    return E_POINTER;
  // Dispatch arguments travel last first.
  std::vector<VARIANT> Backwards(Args.begin(), Args.end());
  // call(1, {a, b, c}) therefore puts c in rgvarg[0] and a in rgvarg[2].
  std::reverse(Backwards.begin(), Backwards.end());
  DISPPARAMS Params{};
  Params.rgvarg = Backwards.empty() ? nullptr : Backwards.data();
  Params.cArgs = UINT(Backwards.size());
  VARIANT Answer;
  VariantInit(&Answer);
  UINT ArgError = 0;
  const HRESULT Code = Dispatch->Invoke(Id, IID_NULL, 0, DISPATCH_METHOD, &Params, &Answer, nullptr, &ArgError);
  // Result is written only when the call succeeds and its answer converts to VT_I4. Otherwise the
  // caller's value stays, so it should be set beforehand.
  if (SUCCEEDED(Code) && Result) {
    VARIANT AsInt;
    VariantInit(&AsInt);
    if (SUCCEEDED(VariantChangeType(&AsInt, &Answer, 0, VT_I4)))
      *Result = AsInt.lVal;
  }
  // The answer may own a string or an interface, which is freed here, after the conversion has
  // read it.
  VariantClear(&Answer);
  return Code;
}

bool SystemEventRegistration::Register(HINSTANCE Instance, DWORD ThreadId, DWORD MainThreadId) {
  // An earlier registration is ended first, so registering again does not leave the old one
  // standing.
  Unregister();
  const uint32_t Module = uint32_t(reinterpret_cast<uintptr_t>(Instance));
  OutsideObject HookObject(CLSID_Brevix);
  if (HookObject) {
    BSTR Name = SysAllocString("Vidmora");
    VARIANT Text;
    VariantInit(&Text);
    Text.vt = VT_BSTR;
    Text.bstrVal = Name;
    HookObject.call(1, {variantI4(Module), variantI4(ThreadId), Text});
    // The VARIANT copies made for the call share this one string, so it is freed once, here, after
    // the call has returned.
    SysFreeString(Name);
    Object = std::move(HookObject);
    Hook = true;
    return true;
  }
  OutsideObject Second(CLSID_SystemEvents2);
  if (!Second)
    return false;
  Second.call(1, {variantI4(Module), variantI4(MainThreadId)});
  Object = std::move(Second);
  Hook = false;
  return true;
}

void SystemEventRegistration::Unregister() {
  if (!Object)
    return;
  // Method 2 needs the live interface, so it goes before reset. Afterwards the object is empty and
  // a second Unregister does nothing.
  Object.call(2, {});
  Object.reset();
}

bool CallUiHelper(HWND Button, LONG &OutValue) {
  OutsideObject Helper(CLSID_UiHelper);
  if (!Helper)
    return false;
  LONG Out = 0;
  VARIANT ByRef;
  VariantInit(&ByRef);
  ByRef.vt = VT_I4 | VT_BYREF;
  // The helper writes its answer through this pointer into the local Out, which reaches OutValue
  // only when the call succeeded.
  ByRef.plVal = &Out;
  const HRESULT Code = Helper.call(1, {variantI4(uint32_t(reinterpret_cast<uintptr_t>(Button))), variantI4(0x601),
                                       variantI4(1), variantI4(0x50001), variantI4(0x40), ByRef});
  if (FAILED(Code))
    return false;
  OutValue = Out;
  return true;
}

} // namespace schedmgr
