// The window services the database uses, as a table of the platform's
// functions: the liveness test asks a window's class name and property, the
// notice poster posts. Tests replace entries to stand in for windows of other
// processes (a window that is gone, a queue that is full), then restore them.
#pragma once

#include "vaultdb/core/platform.h"

#include <cstdint>

namespace vaultdb {

struct WindowCalls {
  int (*getClassName)(HWND Window, LPSTR Buffer, int BufferSize);
  HANDLE (*getProp)(HWND Window, LPCSTR Name);
  BOOL (*postMessage)(HWND Window, UINT Message, WPARAM W, LPARAM L);
};

WindowCalls &windowCalls();
void restoreWindowCalls();

// Window handles are 32-bit numbers; the tables store them as such and order
// them as signed 32-bit numbers.
inline uint32_t windowId(HWND Window) { return uint32_t(uintptr_t(Window)); }
inline HWND windowFromId(uint32_t Id) { return reinterpret_cast<HWND>(uintptr_t(Id)); }

} // namespace vaultdb
