/*
 * Creates the hook object, trying the newer class before the older, and passes it the instance and
 * the calling thread through IDispatch. COM must already be initialised on the thread that
 * connects.
 */
#include "tvserver/app/event_hook.h"

#include "tvserver/app/app_state.h"

#include <cstdio>

namespace tvserver {

namespace {

constexpr DISPID SetHook = 1;
constexpr const char *ProductName = "Vidmora";

// Calls the hook's member 1 with Count of (instance, thread, product name);
// automation takes the arguments last first.
LONG callSetHook(IDispatch *Hook, UINT Count) {
  VARIANT Args[3];
  for (VARIANT &A : Args)
    VariantInit(&A);
  // With Count 2, First is 1, so the hook gets Args[1] and Args[2], the thread and the instance,
  // without the name in Args[0].
  const UINT First = 3 - Count;
  Args[2].vt = VT_I4;
  Args[2].lVal = LONG(reinterpret_cast<LONG_PTR>(GetModuleHandle(nullptr)));
  Args[1].vt = VT_I4;
  Args[1].lVal = LONG(GetCurrentThreadId());
  Args[0].vt = VT_BSTR;
  Args[0].bstrVal = SysAllocString(ProductName);
  DISPPARAMS Params{Args + First, nullptr, Count, 0};
  VARIANT Result;
  VariantInit(&Result);
  HRESULT Called = Hook->Invoke(SetHook, IID_NULL, 0, DISPATCH_METHOD, &Params, &Result, nullptr,
                                nullptr);
  // The caller owns this string, whether it was passed or not.
  VariantClear(&Args[0]);
  LONG Answer = 0;
  // A failed call or an answer that cannot become a number counts as 0, so connect shows no
  // message.
  if (SUCCEEDED(Called) && SUCCEEDED(VariantChangeType(&Result, &Result, 0, VT_I4)))
    Answer = Result.lVal;
  VariantClear(&Result);
  return Answer;
}

} // namespace

void EventHook::connect(HWND Owner) {
  // Connecting again must not leak the reference to an earlier hook.
  release();
  UINT Count = 3;
  void *Made = nullptr;
  if (FAILED(CoCreateInstance(EventHookClass, nullptr, CLSCTX_ALL, IID_IDispatch, &Made))) {
    Made = nullptr;
    Count = 2;
    if (FAILED(CoCreateInstance(OldEventHookClass, nullptr, CLSCTX_ALL, IID_IDispatch, &Made)))
      return;
  }
  m_pHook = static_cast<IDispatch *>(Made);
  if (LONG Answer = callSetHook(m_pHook, Count)) {
    char Text[96];
    snprintf(Text, sizeof Text, "Brevix cannot Hook(SetHook member error : %d)", int(Answer));
    MessageBox(Owner, Text, applicationName().c_str(), MB_OK);
  }
}

void EventHook::release() {
  if (m_pHook)
    m_pHook->Release();
  m_pHook = nullptr;
}

} // namespace tvserver
