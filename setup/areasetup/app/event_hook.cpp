/*
 * Creates the hook's automation object, the current class or else the older one, and calls its
 * register member once with the instance and thread. The object stays referenced until release.
 */
#include "setup/areasetup/app/event_hook.h"

#include <cstdint>

namespace areasetup {

namespace {

DEFINE_GUID(CLSID_EventHook, 0x14A55B35, 0x246A, 0x11D3, 0xB1, 0xD5, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84);
DEFINE_GUID(CLSID_EventHookOld, 0xFB99C639, 0xB3F9, 0x11D2, 0xB1, 0x4C, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84);

constexpr DISPID RegisterMember = 1;
constexpr const char *ProductName = "Vidmora";

IDispatch *create(REFCLSID Clsid) {
  IDispatch *Object = nullptr;
  if (FAILED(CoCreateInstance(Clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void **>(&Object))))
    return nullptr;
  return Object;
}

VARIANT int32(LONG Value) {
  VARIANT V;
  VariantInit(&V);
  V.vt = VT_I4;
  V.lVal = Value;
  return V;
}

// Arguments go in reverse order, the last one first.
void callRegister(IDispatch *Object, VARIANT *Reversed, UINT Count) {
  DISPPARAMS Params{Reversed, nullptr, Count, 0};
  VARIANT Result;
  VariantInit(&Result);
  Object->Invoke(RegisterMember, IID_NULL, 0, DISPATCH_METHOD, &Params, &Result, nullptr, nullptr);
  VariantClear(&Result);
}

// The hook keeps 32-bit handles: the low half is what it compares.
LONG low32(HINSTANCE Instance) { return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(Instance)); }

} // namespace

void EventHookRegistration::registerWith(HINSTANCE Instance, DWORD ThreadId) {
  if ((Primary = create(CLSID_EventHook))) {
    // Reversed for Invoke: the object receives instance, thread id, name. The older class takes
    // the first two only.
    VARIANT Args[3] = {{}, int32(static_cast<LONG>(ThreadId)), int32(low32(Instance))};
    VariantInit(&Args[0]);
    Args[0].vt = VT_BSTR;
    Args[0].bstrVal = SysAllocString(ProductName);
    callRegister(Primary, Args, 3);
    // Arguments of a call stay the caller's, so the BSTR is freed here; the integers need no
    // clearing.
    VariantClear(&Args[0]);
    return;
  }
  if ((Fallback = create(CLSID_EventHookOld))) {
    VARIANT Args[2] = {int32(static_cast<LONG>(ThreadId)), int32(low32(Instance))};
    callRegister(Fallback, Args, 2);
  }
}

void EventHookRegistration::release() {
  if (Primary)
    Primary->Release();
  if (Fallback)
    Fallback->Release();
  // Null pointers let a second release do nothing: the destructor calls it again after
  // ExitInstance, when COM is already shut down and a real Release would come too late.
  Primary = Fallback = nullptr;
}

} // namespace areasetup
