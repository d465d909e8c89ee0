/*
 * Announces the library to an outside automation object through Invoke and withdraws it again
 * later. Registration tries the current class first and the older one only when that object cannot
 * be created. State records which of the two was used, and Hook holds the reference until
 * unregistering releases it. One mutex guards both, so calls from several threads register once;
 * when neither object can be created State stays 0 and a later call tries again.
 */
#include "setup/tunerprefs/outside_hook.h"

#include "setup/tunerprefs/resource_ids.h"

#include "platform/com/com.h"
#include "platform/user/user.h"

#include <cstdint>
#include <mutex>

namespace tunerprefs {

namespace {

DEFINE_GUID(CLSID_OutsideHook, 0x14A55B35, 0x246A, 0x11D3, 0xB1, 0xD5, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84);
DEFINE_GUID(CLSID_OutsideHookOld, 0xFB99C639, 0xB3F9, 0x11D2, 0xB1, 0x4C, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84);

constexpr DISPID RegisterMember = 1;
constexpr DISPID UnregisterMember = 2;
constexpr const char *ProductName = "Vidmora";

std::mutex Lock;
int State = 0;
IDispatch *Hook = nullptr;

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

// Arguments go in reverse order, the last one first; the result is not used.
void call(IDispatch *Object, DISPID Member, VARIANT *Reversed, UINT Count) {
  DISPPARAMS Params{Reversed, nullptr, Count, 0};
  VARIANT Result;
  VariantInit(&Result);
  Object->Invoke(Member, IID_NULL, 0, DISPATCH_METHOD, &Params, &Result, nullptr, nullptr);
  VariantClear(&Result);
}

// The hook keeps 32-bit handles: the low half is what it compares.
LONG low32(HINSTANCE Instance) { return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(Instance)); }

void showNoOle(HMODULE Resources) {
  char Text[256] = {};
  LoadString(Resources, IdsNoOle, Text, sizeof Text);
  MessageBox(nullptr, Text, "", MB_OK | MB_ICONSTOP);
}

} // namespace

int outsideHookState() {
  std::lock_guard<std::mutex> Guard(Lock);
  return State;
}

void registerOutsideHook(int HardwareCode, HINSTANCE Library, HMODULE Resources, DWORD LoadThreadId) {
  if (HardwareCode != 6 && HardwareCode != 7)
    return;
  std::lock_guard<std::mutex> Guard(Lock);
  if (State != 0)
    return;
  // A failure here is tried again at the next call.
  if (FAILED(OleInitialize(nullptr))) {
    showNoOle(Resources);
    return;
  }
  if ((Hook = create(CLSID_OutsideHook))) {
    BSTR Name = SysAllocString(ProductName);
    // Reversed order: the member receives the library handle, the thread id, then the name. This
    // hook is given the calling thread, while the older one below is given the thread that loaded
    // the library.
    VARIANT Args[3] = {{}, int32(static_cast<LONG>(GetCurrentThreadId())), int32(low32(Library))};
    VariantInit(&Args[0]);
    Args[0].vt = VT_BSTR;
    Args[0].bstrVal = Name;
    call(Hook, RegisterMember, Args, 3);
    // The variant took over the BSTR, so clearing it frees the string.
    VariantClear(&Args[0]);
    State = 2;
    return;
  }
  if ((Hook = create(CLSID_OutsideHookOld))) {
    VARIANT Args[2] = {int32(static_cast<LONG>(LoadThreadId)), int32(low32(Library))};
    call(Hook, RegisterMember, Args, 2);
    State = 1;
  }
}

void unregisterOutsideHook() {
  std::lock_guard<std::mutex> Guard(Lock);
  // Hook is null when nothing was registered, so this may run at any time and more than once.
  if (Hook) {
    call(Hook, UnregisterMember, nullptr, 0);
    Hook->Release();
  }
  Hook = nullptr;
  State = 0;
}

} // namespace tunerprefs
