/*
 * Creates an automation object by class ID and calls one of its members by number, without a type
 * library, to hand it an instance handle and a thread ID.
 */
#include "mpegdown/app/event_hook.h"

#include <cstdint>

namespace mpegdown {

namespace {

DEFINE_GUID(CLSID_SystemEventHook, 0xFB99C639, 0xB3F9, 0x11D2, 0xB1, 0x4C, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84);

constexpr DISPID kRegisterMember = 1;

VARIANT int32(LONG Value) {
  VARIANT V;
  VariantInit(&V);
  V.vt = VT_I4;
  V.lVal = Value;
  return V;
}

} // namespace

void EventHookRegistration::registerWith(HINSTANCE Instance, DWORD ThreadId) {
  // Hook doubles as the done flag: once it is set a repeated call returns here, so the destructor
  // has exactly one reference to release.
  if (Hook || FAILED(CoCreateInstance(CLSID_SystemEventHook, nullptr, CLSCTX_ALL, IID_IDispatch,
                                      reinterpret_cast<void **>(&Hook))))
    return;
  // The hook keeps 32-bit handles; arguments travel last first.
  VARIANT Args[2] = {int32(LONG(ThreadId)), int32(LONG(reinterpret_cast<std::uintptr_t>(Instance)))};
  DISPPARAMS Params{Args, nullptr, 2, 0};
  VARIANT Result;
  VariantInit(&Result);
  Hook->Invoke(kRegisterMember, IID_NULL, 0, DISPATCH_METHOD, &Params, &Result, nullptr, nullptr);
  VariantClear(&Result);
}

EventHookRegistration::~EventHookRegistration() {
  if (Hook)
    Hook->Release();
}

} // namespace mpegdown
