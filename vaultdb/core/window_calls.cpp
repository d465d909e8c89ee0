#include "vaultdb/core/window_calls.h"

namespace vaultdb {

#ifdef VAULTDB_WITHOUT_USER_FAMILY
static int missingClassName(HWND, LPSTR, int) {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}
static HANDLE missingProp(HWND, LPCSTR) { return nullptr; }
static BOOL missingPost(HWND, UINT, WPARAM, LPARAM) {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}
static WindowCalls platformWindowCalls() { return {&missingClassName, &missingProp, &missingPost}; }
#else
static WindowCalls platformWindowCalls() { return {&GetClassName, &GetProp, &PostMessage}; }
#endif

// Returned by reference so that single entries can be replaced.
WindowCalls &windowCalls() {
  static WindowCalls Calls = platformWindowCalls();
  return Calls;
}

void restoreWindowCalls() { windowCalls() = platformWindowCalls(); }

} // namespace vaultdb
