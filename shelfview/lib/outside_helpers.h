// The outside helper objects the explorer's windows drive (window-class,
// colour and button helpers, the system-event hook), created by class with
// the dispatch driver and called only through these wrappers. Each wrapper
// invokes one method by its DISPID and returns its 32-bit result; an object
// that is not there answers -1, and the caller then does without it.
#pragma once

#include "platform/com/com.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace shelfview {

// {D18913A6-C6D1-11D2-B163-00105A1F4184}
inline constexpr GUID CLSID_WindowClassHelper = {
    0xD18913A6, 0xC6D1, 0x11D2, {0xB1, 0x63, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};
// {0F006B1C-C00B-11D2-B15A-00105A1F4184}
inline constexpr GUID CLSID_ColorHelper = {
    0x0F006B1C, 0xC00B, 0x11D2, {0xB1, 0x5A, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};
// {6CDC22A2-B1E1-11D2-B14B-00105A1F4184}
inline constexpr GUID CLSID_ButtonHelper = {
    0x6CDC22A2, 0xB1E1, 0x11D2, {0xB1, 0x4B, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};
// {14A55B35-246A-11D3-B1D5-00105A1F4184}
inline constexpr GUID CLSID_SystemEventHook = {
    0x14A55B35, 0x246A, 0x11D3, {0xB1, 0xD5, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};
// {FB99C639-B3F9-11D2-B14C-00105A1F4184}
inline constexpr GUID CLSID_OlderSystemEventHook = {
    0xFB99C639, 0xB3F9, 0x11D2, {0xB1, 0x4C, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};

// One created helper object, released with this.
class COutsideHelper {
public:
  explicit COutsideHelper(const GUID &Clsid);
  ~COutsideHelper();
  COutsideHelper(const COutsideHelper &) = delete;
  COutsideHelper &operator=(const COutsideHelper &) = delete;
  explicit operator bool() const { return Dispatch != nullptr; }

  // Method Id with Args in declared order (a VT_I4 | VT_BYREF argument
  // receives a value); its result as a 32-bit integer, -1 when the call
  // cannot be made.
  LONG Invoke(DISPID Id, std::initializer_list<VARIANT> Args);

private:
  IDispatch *Dispatch = nullptr;
};

VARIANT IntArg(int32_t Value);
VARIANT OutArg(LONG *Value);

LONG AddWindowClass(COutsideHelper &Helper, const std::string &ClassName);
LONG QueryWindowClass(COutsideHelper &Helper, const std::string &ClassName, LONG *Flag);
LONG GetColor(COutsideHelper &Helper, int Index, LONG *Color);
LONG GetItemValue(COutsideHelper &Helper, int Item, int Kind, int Default, LONG *Value);
LONG AttachButton(COutsideHelper &Helper, HWND Button, int Style, int Width, int Flags, int Id, LONG *Handle);
LONG SetButtonState(COutsideHelper &Helper, LONG Handle, int State);
// The hook (with the application's name) or the older hook (without).
LONG SetHook(COutsideHelper &Helper, HINSTANCE Instance, DWORD ThreadId, const std::string &AppName);
LONG SetOlderHook(COutsideHelper &Helper, HINSTANCE Instance, DWORD ThreadId);

} // namespace shelfview
