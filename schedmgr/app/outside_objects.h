// The maker's outside automation objects, reached by late-bound dispatch
// calls by DISPID: the system-event hook (or a second object in its place)
// at the program's start and end, and the user-interface helper of the main
// dialog. An object whose class is not there is skipped; the program then
// simply runs without it.
#pragma once

#include "platform/com/com.h"

#include <cstdint>
#include <initializer_list>

namespace schedmgr {

// {14A55B35-246A-11D3-B1D5-00105A1F4184}
inline constexpr GUID CLSID_Brevix = {0x14A55B35, 0x246A, 0x11D3, {0xB1, 0xD5, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};
// {FB99C639-B3F9-11D2-B14C-00105A1F4184}
inline constexpr GUID CLSID_SystemEvents2 = {
    0xFB99C639, 0xB3F9, 0x11D2, {0xB1, 0x4C, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};
// {73E8BB08-C099-11D2-B15B-00105A1F4184}
inline constexpr GUID CLSID_UiHelper = {0x73E8BB08, 0xC099, 0x11D2, {0xB1, 0x5B, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};

// One created object's IDispatch, released with the object.
class OutsideObject {
public:
  OutsideObject() = default;
  explicit OutsideObject(const GUID &Clsid);
  ~OutsideObject() { reset(); }
  OutsideObject(OutsideObject &&Other) noexcept : Dispatch(Other.Dispatch) { Other.Dispatch = nullptr; }
  OutsideObject &operator=(OutsideObject &&Other) noexcept;
  OutsideObject(const OutsideObject &) = delete;
  OutsideObject &operator=(const OutsideObject &) = delete;

  explicit operator bool() const { return Dispatch != nullptr; }
  void reset();
  // Invokes method Id with Args in declared order; Result gets its 32-bit
  // answer when it gives one.
  HRESULT call(DISPID Id, std::initializer_list<VARIANT> Args, LONG *Result = nullptr);

private:
  IDispatch *Dispatch = nullptr;
};

// The program's registration with the system-event hook: the hook when it
// can be created, else the second object, else none.
class SystemEventRegistration {
public:
  // Registers the program (method 1); false when neither object exists.
  bool Register(HINSTANCE Instance, DWORD ThreadId, DWORD MainThreadId);
  // Method 2, then the object goes.
  void Unregister();
  ~SystemEventRegistration() { Unregister(); }
  bool registered() const { return bool(Object); }
  bool usesHook() const { return Hook; }

private:
  OutsideObject Object;
  bool Hook = false;
};

// The main dialog's call of the user-interface helper for the window of its
// button 1002; false when the helper is not there or refuses.
bool CallUiHelper(HWND Button, LONG &OutValue);

// Handles and thread ids travel as 32-bit integers.
VARIANT variantI4(uint32_t Value);

} // namespace schedmgr
