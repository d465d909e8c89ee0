/*
 * Calls methods of COM objects through IDispatch and returns each result as a 32-bit integer. The
 * wrappers pack their arguments into VARIANTs for Invoke, which reverses them, makes the call and
 * converts the answer. A DISPID has meaning only for its own object: AddWindowClass, GetColor,
 * AttachButton and both hook wrappers use 1, so each needs a helper of the matching class. COM
 * must be initialised on the thread for as long as a helper lives.
 */
#include "shelfview/lib/outside_helpers.h"

#include <algorithm>
#include <vector>

namespace shelfview {

namespace {

// A text argument whose string goes when the call is over.
struct TextArg {
  explicit TextArg(const std::string &Text) : Value(SysAllocString(Text.c_str())) {}
  ~TextArg() { SysFreeString(Value); }
  TextArg(const TextArg &) = delete;
  TextArg &operator=(const TextArg &) = delete;
  // The VARIANT borrows Value, so it must not be cleared or outlive this object; the wrappers keep
  // the TextArg as a local until Invoke has returned.
  VARIANT variant() const {
    VARIANT V;
    VariantInit(&V);
    V.vt = VT_BSTR;
    V.bstrVal = Value;
    return V;
  }
  BSTR Value;
};

int32_t handleValue(const void *Handle) { return int32_t(uint32_t(reinterpret_cast<uintptr_t>(Handle))); }

} // namespace

VARIANT IntArg(int32_t Value) {
  VARIANT V;
  VariantInit(&V);
  V.vt = VT_I4;
  V.lVal = Value;
  return V;
}

// The callee writes through Value, which must stay valid during the call; when no call is made, it
// keeps what the caller put there.
VARIANT OutArg(LONG *Value) {
  VARIANT V;
  VariantInit(&V);
  V.vt = VT_I4 | VT_BYREF;
  V.plVal = Value;
  return V;
}

COutsideHelper::COutsideHelper(const GUID &Clsid) {
  void *Made = nullptr;
  if (SUCCEEDED(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch, &Made)))
    Dispatch = static_cast<IDispatch *>(Made);
}

COutsideHelper::~COutsideHelper() {
  if (Dispatch)
    Dispatch->Release();
}

LONG COutsideHelper::Invoke(DISPID Id, std::initializer_list<VARIANT> Args) {
  if (!Dispatch)
    return -1;
  // Dispatch arguments travel last first.
  std::vector<VARIANT> Backwards(Args.begin(), Args.end());
  std::reverse(Backwards.begin(), Backwards.end());
  DISPPARAMS Params{};
  Params.rgvarg = Backwards.empty() ? nullptr : Backwards.data();
  Params.cArgs = UINT(Backwards.size());
  VARIANT Answer;
  VariantInit(&Answer);
  UINT ArgError = 0;
  LONG Result = -1;
  if (SUCCEEDED(Dispatch->Invoke(Id, IID_NULL, 0, DISPATCH_METHOD, &Params, &Answer, nullptr, &ArgError))) {
    VARIANT AsInt;
    VariantInit(&AsInt);
    // An answer of another type is converted, so a text "12" gives 12. One that cannot be
    // converted leaves -1, except an empty one, which counts as 0.
    if (SUCCEEDED(VariantChangeType(&AsInt, &Answer, 0, VT_I4)))
      Result = AsInt.lVal;
    else if (Answer.vt == VT_EMPTY)
      Result = 0;
  }
  // The answer may own a string or an object and is released here; AsInt holds a plain number, and
  // the strings in Backwards belong to the caller.
  VariantClear(&Answer);
  return Result;
}

LONG AddWindowClass(COutsideHelper &Helper, const std::string &ClassName) {
  TextArg Name(ClassName);
  return Helper.Invoke(1, {Name.variant()});
}

LONG QueryWindowClass(COutsideHelper &Helper, const std::string &ClassName, LONG *Flag) {
  TextArg Name(ClassName);
  return Helper.Invoke(2, {Name.variant(), OutArg(Flag)});
}

LONG GetColor(COutsideHelper &Helper, int Index, LONG *Color) { return Helper.Invoke(1, {IntArg(Index), OutArg(Color)}); }

LONG GetItemValue(COutsideHelper &Helper, int Item, int Kind, int Default, LONG *Value) {
  return Helper.Invoke(2, {IntArg(Item), IntArg(Kind), IntArg(Default), OutArg(Value)});
}

LONG AttachButton(COutsideHelper &Helper, HWND Button, int Style, int Width, int Flags, int Id, LONG *Handle) {
  return Helper.Invoke(1, {IntArg(handleValue(Button)), IntArg(Style), IntArg(Width), IntArg(Flags), IntArg(Id),
                           OutArg(Handle)});
}

LONG SetButtonState(COutsideHelper &Helper, LONG Handle, int State) {
  return Helper.Invoke(2, {IntArg(Handle), IntArg(State)});
}

LONG SetHook(COutsideHelper &Helper, HINSTANCE Instance, DWORD ThreadId, const std::string &AppName) {
  TextArg Name(AppName);
  return Helper.Invoke(1, {IntArg(handleValue(Instance)), IntArg(int32_t(ThreadId)), Name.variant()});
}

LONG SetOlderHook(COutsideHelper &Helper, HINSTANCE Instance, DWORD ThreadId) {
  return Helper.Invoke(1, {IntArg(handleValue(Instance)), IntArg(int32_t(ThreadId))});
}

} // namespace shelfview
