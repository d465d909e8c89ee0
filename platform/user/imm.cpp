// The input-method calls. Text comes in through the US layout only, so no
// window has an input context; the calls that would open, place or change
// one are accepted and do nothing, and code written for an input method
// runs unchanged.
#include "platform/user/user.h"

extern "C" {

HIMC ImmGetContext(HWND) { return nullptr; }
BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }
HIMC ImmAssociateContext(HWND, HIMC) { return nullptr; }
BOOL ImmAssociateContextEx(HWND, HIMC, DWORD) { return TRUE; }
BOOL ImmGetOpenStatus(HIMC) { return FALSE; }
BOOL ImmSetOpenStatus(HIMC, BOOL) { return TRUE; }
BOOL ImmSetCompositionWindow(HIMC, LPCOMPOSITIONFORM) { return TRUE; }
BOOL ImmNotifyIME(HIMC, DWORD, DWORD, DWORD) { return TRUE; }
BOOL ImmDisableIME(DWORD) { return TRUE; }

} // extern "C"
