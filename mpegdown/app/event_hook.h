// The outside system-event hook: the converter announces its instance and
// thread to it through automation when its frame is made. The hook not
// being installed is normal and reported nowhere.
#pragma once

#include "platform/com/com.h"

namespace mpegdown {

class EventHookRegistration {
public:
  EventHookRegistration() = default;
  ~EventHookRegistration();
  EventHookRegistration(const EventHookRegistration &) = delete;
  EventHookRegistration &operator=(const EventHookRegistration &) = delete;

  // Creates the hook object and calls its member 1 with the instance handle
  // and the thread; nothing more when it cannot be made.
  void registerWith(HINSTANCE Instance, DWORD ThreadId);

private:
  IDispatch *Hook = nullptr;
};

} // namespace mpegdown
