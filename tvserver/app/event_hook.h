// The outside system-event hook: an automation object that, given the
// program's instance and its main thread, watches system events for it. Two
// generations of the hook exist; the newer one also takes the product name.
// Neither is part of the suite: without either the server runs unhooked.
#pragma once

#include "platform/com/com.h"
#include "platform/user/user.h"

namespace tvserver {

// {14A55B35-246A-11D3-B1D5-00105A1F4184}: takes instance, thread and name.
inline constexpr CLSID EventHookClass = {
    0x14A55B35, 0x246A, 0x11D3, {0xB1, 0xD5, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};
// {FB99C639-B3F9-11D2-B14C-00105A1F4184}: takes instance and thread.
inline constexpr CLSID OldEventHookClass = {
    0xFB99C639, 0xB3F9, 0x11D2, {0xB1, 0x4C, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};

class EventHook {
public:
  EventHook() = default;
  ~EventHook() { release(); }
  EventHook(const EventHook &) = delete;
  EventHook &operator=(const EventHook &) = delete;

  // Registers this thread with the first hook class that can be made; a
  // non-zero answer is shown in a message box owned by Owner.
  void connect(HWND Owner);
  void release();
  bool connected() const { return m_pHook != nullptr; }

private:
  IDispatch *m_pHook = nullptr;
};

} // namespace tvserver
