// The "wtsapi32" module: registration of windows for console session notices.
// Programs load it by name and take the functions by name; a registration is
// a property of the window (system_events.h), which is why only a live
// window of the caller's machine root can be registered.
#include "platform/kernel/errors.h"
#include "platform/shell/system_events.h"

TAVISK_EXPORT BOOL WTSRegisterSessionNotification(HWND Window, DWORD Flags) {
  if (Flags > NOTIFY_FOR_ALL_SESSIONS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(Window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SetProp(Window, tavisk::shell::SessionNotifyProperty,
                 reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Flags + 1)));
}

TAVISK_EXPORT BOOL WTSUnRegisterSessionNotification(HWND Window) {
  if (!IsWindow(Window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RemoveProp(Window, tavisk::shell::SessionNotifyProperty);
  return TRUE;
}
