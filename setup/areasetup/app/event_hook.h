// The outside system-event hook: the program announces itself to it through
// automation, so the hook knows which thread to tell about power and session
// events. Neither object being installed is normal and reported nowhere.
#pragma once

#include "platform/com/com.h"

namespace areasetup {

class EventHookRegistration {
public:
  EventHookRegistration() = default;
  ~EventHookRegistration() { release(); }
  EventHookRegistration(const EventHookRegistration &) = delete;
  EventHookRegistration &operator=(const EventHookRegistration &) = delete;

  // Tries the current hook first; only when its class cannot be made, the
  // older one. Results of the calls are ignored.
  void registerWith(HINSTANCE Instance, DWORD ThreadId);
  void release();

private:
  IDispatch *Primary = nullptr;
  IDispatch *Fallback = nullptr;
};

} // namespace areasetup
