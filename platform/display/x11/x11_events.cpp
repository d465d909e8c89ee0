// The X backend's reader thread: the server's events become the platform's
// messages and input, each handed to the window's own thread.
#include "platform/display/x11/keymap.h"
#include "platform/display/x11/x11_display.h"
#include "platform/kernel/kernel.h"

#include <cstdio>
#include <cstdlib>
// The protocol header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace tavisk::x11 {

HWND X11Display::handleOfX(xcb_window_t Id) {
  std::lock_guard<std::mutex> Guard(Lock);
  auto It = ByX.find(Id);
  return It == ByX.end() ? nullptr : It->second;
}

bool X11Display::setUpKeyboard() {
  if (!xkb_x11_setup_xkb_extension(Connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                   XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                   nullptr, nullptr, &XkbEventBase, nullptr))
    return false;
  Xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  KeyboardDevice = xkb_x11_get_core_keyboard_device_id(Connection);
  if (!Xkb || KeyboardDevice < 0)
    return false;
  reloadKeymap();
  if (!Keymap)
    return false;
  const xkb_rule_names Us{"evdev", "pc105", "us", "", ""};
  UsKeymap = xkb_keymap_new_from_names(Xkb, &Us, XKB_KEYMAP_COMPILE_NO_FLAGS);
  // Hear of layout changes (a tool that remaps a key to type a character
  // makes one) and of the modifier state.
  const uint16_t Events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                          XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
  const uint16_t Parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                         XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                         XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                         XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  xcb_xkb_select_events(Connection, static_cast<xcb_xkb_device_spec_t>(KeyboardDevice), Events, 0, Events,
                        Parts, Parts, nullptr);
  return true;
}

void X11Display::reloadKeymap() {
  xkb_keymap *Map = xkb_x11_keymap_new_from_device(Xkb, Connection, KeyboardDevice,
                                                   XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!Map)
    return;
  xkb_state *State = xkb_x11_state_new_from_device(Map, Connection, KeyboardDevice);
  if (!State) {
    xkb_keymap_unref(Map);
    return;
  }
  Group = xkb_state_serialize_layout(State, XKB_STATE_LAYOUT_EFFECTIVE);
  std::lock_guard<std::mutex> Guard(KeymapLock);
  xkb_state_unref(KeyState);
  xkb_keymap_unref(Keymap);
  Keymap = Map;
  KeyState = State;
}

uint32_t X11Display::characterOf(unsigned Scan, bool Shift, bool Caps, bool AltGr) {
  std::lock_guard<std::mutex> Guard(KeymapLock);
  if (!Keymap)
    return 0;
  xkb_state *State = xkb_state_new(Keymap);
  if (!State)
    return 0;
  auto bit = [&](const char *Name) -> xkb_mod_mask_t {
    const xkb_mod_index_t Index = xkb_keymap_mod_get_index(Keymap, Name);
    return Index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << Index;
  };
  // AltGr is the third level's modifier, Mod5 on the server's keymaps.
  const xkb_mod_mask_t Pressed = (Shift ? bit(XKB_MOD_NAME_SHIFT) : 0) | (AltGr ? bit("Mod5") : 0);
  const xkb_mod_mask_t Locked = Caps ? bit(XKB_MOD_NAME_CAPS) : 0;
  xkb_state_update_mask(State, Pressed, 0, Locked, 0, 0, Group.load());
  const uint32_t Character = xkb_state_key_get_utf32(State, Scan + 8);
  xkb_state_unref(State);
  return Character;
}

void X11Display::readLoop() {
  // Null once the connection is gone.
  while (xcb_generic_event_t *Event = xcb_wait_for_event(Connection)) {
    if (!Stopping)
      handle(Event);
    std::free(Event);
    if (Stopping)
      return;
  }
  goHeadless();
}

// The server went away: the windows carry on as they are, shown nowhere.
void X11Display::goHeadless() {
  if (Lost.exchange(true))
    return;
  std::fprintf(stderr, "tavisk: the X display went away: carrying on headless\n");
  ui::setDisplayBackend(nullptr);
}

void X11Display::handle(const xcb_generic_event_t *Event) {
  const uint8_t Type = Event->response_type & 0x7F;
  if (Type == 0)
    return; // an error: a window that went before its request arrived
  if (Type == XkbEventBase) {
    const auto *Xkb = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(Event);
    if (Xkb->xkbType == XCB_XKB_STATE_NOTIFY) {
      xkb_state_update_mask(KeyState, Xkb->baseMods, Xkb->latchedMods, Xkb->lockedMods,
                            static_cast<xkb_layout_index_t>(Xkb->baseGroup),
                            static_cast<xkb_layout_index_t>(Xkb->latchedGroup),
                            static_cast<xkb_layout_index_t>(Xkb->lockedGroup));
      Group = xkb_state_serialize_layout(KeyState, XKB_STATE_LAYOUT_EFFECTIVE);
    } else {
      reloadKeymap();
    }
    return;
  }
  switch (Type) {
  case XCB_EXPOSE: {
    const auto *E = reinterpret_cast<const xcb_expose_event_t *>(Event);
    // Repainted from the surface as it is: the window procedure hears
    // nothing of it.
    HWND Window = handleOfX(E->window);
    xcb_gcontext_t Gc = 0;
    uint32_t Depth = 24;
    {
      std::lock_guard<std::mutex> Guard(Lock);
      auto It = Windows.find(Window);
      if (It == Windows.end() || It->second.Id != E->window)
        return;
      Gc = It->second.Gc;
      Depth = It->second.Depth;
    }
    present(Window, E->window, Gc, Depth, RECT{E->x, E->y, E->x + E->width, E->y + E->height});
    xcb_flush(Connection);
    return;
  }
  case XCB_CONFIGURE_NOTIFY:
    onConfigure(reinterpret_cast<const xcb_configure_notify_event_t *>(Event));
    return;
  case XCB_MAP_NOTIFY:
    onMap(reinterpret_cast<const xcb_map_notify_event_t *>(Event)->window, true);
    return;
  case XCB_UNMAP_NOTIFY:
    onMap(reinterpret_cast<const xcb_unmap_notify_event_t *>(Event)->window, false);
    return;
  case XCB_PROPERTY_NOTIFY: {
    const auto *E = reinterpret_cast<const xcb_property_notify_event_t *>(Event);
    if (E->atom == A.WmState)
      onState(E->window);
    return;
  }
  case XCB_CLIENT_MESSAGE:
    onClientMessage(reinterpret_cast<const xcb_client_message_event_t *>(Event));
    return;
  case XCB_FOCUS_IN: {
    const auto *E = reinterpret_cast<const xcb_focus_in_event_t *>(Event);
    if (E->detail != XCB_NOTIFY_DETAIL_POINTER && E->detail != XCB_NOTIFY_DETAIL_INFERIOR)
      onFocusIn(E->event, Event->full_sequence);
    return;
  }
  case XCB_KEY_PRESS:
  case XCB_KEY_RELEASE:
    onKey(reinterpret_cast<const xcb_key_press_event_t *>(Event), Type == XCB_KEY_PRESS);
    return;
  case XCB_BUTTON_PRESS:
  case XCB_BUTTON_RELEASE:
    onButton(reinterpret_cast<const xcb_button_press_event_t *>(Event), Type == XCB_BUTTON_PRESS);
    return;
  case XCB_MOTION_NOTIFY: {
    const auto *E = reinterpret_cast<const xcb_motion_notify_event_t *>(Event);
    if (HWND Window = handleOfX(E->event))
      feedMouse(Window, MOUSEEVENTF_MOVE, E->root_x, E->root_y, 0);
    return;
  }
  default:
    return;
  }
}

// A move or resize by the window manager (or by a tool): the platform moves
// the window on its own thread, with every message of a move.
void X11Display::onConfigure(const xcb_configure_notify_event_t *E) {
  HWND Window;
  RECT At;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    auto Found = ByX.find(E->window);
    if (Found == ByX.end())
      return;
    Window = Found->second;
    Shown &S = Windows[Window];
    // What the server did before our last move of it is out of date. By
    // the full sequence xcb keeps: the event's own 16 bits wrap, and a
    // window that presented 32768 pictures since would take every later
    // move for an old one.
    const uint32_t Sequence = reinterpret_cast<const xcb_generic_event_t *>(E)->full_sequence;
    if (static_cast<int32_t>(Sequence - S.LastConfigure) < 0)
      return;
    At = RECT{E->x, E->y, E->x + E->width, E->y + E->height};
  }
  // A framed window's position is relative to its frame; the window
  // manager's own notice (sent) and an unframed window's are on the root.
  if (!(E->response_type & 0x80)) {
    xcb_translate_coordinates_reply_t *R = xcb_translate_coordinates_reply(
        Connection, xcb_translate_coordinates(Connection, E->window, Screen->root, 0, 0), nullptr);
    if (R) {
      At = RECT{R->dst_x, R->dst_y, R->dst_x + E->width, R->dst_y + E->height};
      std::free(R);
    }
  }
  {
    std::lock_guard<std::mutex> Guard(Lock);
    auto It = Windows.find(Window);
    if (It == Windows.end() || It->second.Iconic)
      return;
    RECT &Known = It->second.Rect;
    if (Known.left == At.left && Known.top == At.top && Known.right == At.right &&
        Known.bottom == At.bottom)
      return;
    Known = At;
  }
  ui::runOnWindowThread(Window, [Window, At] {
    SetWindowPos(Window, nullptr, At.left, At.top, At.right - At.left, At.bottom - At.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

void X11Display::onMap(xcb_window_t Id, bool Mapped) {
  bool Focus = false;
  HWND Window;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    auto Found = ByX.find(Id);
    if (Found == ByX.end())
      return;
    Window = Found->second;
    Shown &S = Windows[Window];
    S.Mapped = Mapped;
    Focus = Mapped && S.WantsFocus;
    S.WantsFocus = false;
  }
  // Activated before the server showed it: the keyboard follows now,
  // unless the platform has activated another window since.
  if (!Focus || GetForegroundWindow() != Window)
    return;
  focus(Id);
  xcb_flush(Connection);
}

// The window manager minimised or restored a window.
void X11Display::onState(xcb_window_t Id) {
  HWND Window = handleOfX(Id);
  if (!Window)
    return;
  xcb_get_property_reply_t *R = xcb_get_property_reply(
      Connection, xcb_get_property(Connection, 0, Id, A.WmState, A.WmState, 0, 2), nullptr);
  if (!R)
    return;
  const bool Iconic = xcb_get_property_value_length(R) >= 4 &&
                      *static_cast<const uint32_t *>(xcb_get_property_value(R)) == 3;
  std::free(R);
  {
    std::lock_guard<std::mutex> Guard(Lock);
    auto It = Windows.find(Window);
    if (It == Windows.end() || It->second.Iconic == Iconic)
      return;
    It->second.Iconic = Iconic;
  }
  ui::runOnWindowThread(Window, [Window, Iconic] {
    if ((IsIconic(Window) != FALSE) != Iconic)
      ShowWindow(Window, Iconic ? SW_MINIMIZE : SW_RESTORE);
  });
}

void X11Display::onClientMessage(const xcb_client_message_event_t *E) {
  if (E->type != A.WmProtocols || E->format != 32 || E->data.data32[0] != A.WmDeleteWindow)
    return;
  if (HWND Window = handleOfX(E->window))
    PostMessage(Window, WM_CLOSE, 0, 0);
}

void X11Display::onFocusIn(xcb_window_t Id, unsigned Sequence) {
  // The echo of a focus we asked for before the last one: following it
  // would take the foreground back from the window the platform chose
  // since, and the answer to that would come back the same way. Asked
  // again on the window's thread: the platform may have chosen another
  // window after the server made the notice and before the thread runs.
  auto outdated = [this, Sequence] { return static_cast<int32_t>(Sequence - LastFocus.load()) < 0; };
  if (outdated())
    return;
  HWND Window = handleOfX(Id);
  if (!Window)
    return;
  ui::runOnWindowThread(Window, [Window, outdated] {
    if (outdated() || GetForegroundWindow() == Window || !IsWindowVisible(Window) || !IsWindowEnabled(Window))
      return;
    SetForegroundWindow(Window);
    // The keyboard comes with it: to the window itself unless its
    // activation put the focus on one of its controls.
    HWND Focus = GetFocus();
    if (!Focus || GetAncestor(Focus, GA_ROOT) != Window)
      SetFocus(Window);
  });
}

void X11Display::onKey(const xcb_key_press_event_t *E, bool Down) {
  HWND Window = handleOfX(E->event);
  if (!Window || !Keymap)
    return;
  const xkb_keycode_t Code = E->detail;
  // The pad's keys by what Num Lock makes of them; every other key by its
  // unshifted symbol, which names the key whatever the modifiers.
  xkb_keysym_t Sym = xkb_state_key_get_one_sym(KeyState, Code);
  if (!(Sym >= XKB_KEY_KP_Space && Sym <= XKB_KEY_KP_9)) {
    const xkb_keysym_t *Syms = nullptr;
    const xkb_layout_index_t Layout = xkb_state_key_get_layout(KeyState, Code);
    if (xkb_keymap_key_get_syms_by_level(Keymap, Code, Layout == XKB_LAYOUT_INVALID ? 0 : Layout, 0,
                                         &Syms) > 0)
      Sym = Syms[0];
  }
  VirtualKey Key = virtualKeyOf(Sym);
  if (!Key.Code && UsKeymap) {
    // A key the layout gives a symbol of its own (an accented letter, a
    // dead key) is named by its place on the US layout, as the platform's
    // own layouts name such keys.
    const xkb_keysym_t *Syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(UsKeymap, Code, 0, 0, &Syms) > 0)
      Key = virtualKeyOf(Syms[0]);
  }
  if (!Key.Code)
    return;
  INPUT In{};
  In.type = INPUT_KEYBOARD;
  In.ki.wVk = Key.Code;
  In.ki.wScan = static_cast<WORD>(Code > 8 ? Code - 8 : Code);
  In.ki.dwFlags = (Down ? 0 : KEYEVENTF_KEYUP) | (Key.Extended ? KEYEVENTF_EXTENDEDKEY : 0);
  // AltGr comes as Ctrl and the right Alt together, as the platform's
  // layouts give it: a key with it is a character, not a system key.
  const bool AltGr = Sym == XKB_KEY_ISO_Level3_Shift;
  INPUT Ctrl{};
  Ctrl.type = INPUT_KEYBOARD;
  Ctrl.ki.wVk = VK_CONTROL;
  Ctrl.ki.dwFlags = Down ? 0 : KEYEVENTF_KEYUP;
  if (AltGr && Down)
    queueInput(Window, Ctrl);
  queueInput(Window, In);
  if (AltGr && !Down)
    queueInput(Window, Ctrl);
}

// Pointer input as the router takes it: absolute positions across the
// screen, 0 to 65535. A button event moves the pointer first only when it
// moved since the last event fed.
void X11Display::feedMouse(HWND Window, DWORD Flags, int RootX, int RootY, DWORD Data) {
  const int W = Screen->width_in_pixels, H = Screen->height_in_pixels;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    if (RootX != LastX || RootY != LastY)
      Flags |= MOUSEEVENTF_MOVE;
    LastX = RootX;
    LastY = RootY;
  }
  if (!Flags)
    return;
  INPUT In{};
  In.type = INPUT_MOUSE;
  // Rounded up, so the router's scaling down gives the pixel back.
  In.mi.dx = static_cast<LONG>((static_cast<int64_t>(RootX) * 65536 + W - 1) / W);
  In.mi.dy = static_cast<LONG>((static_cast<int64_t>(RootY) * 65536 + H - 1) / H);
  In.mi.dwFlags = Flags | MOUSEEVENTF_ABSOLUTE;
  In.mi.mouseData = Data;
  queueInput(Window, In);
}

void X11Display::queueInput(HWND Window, const INPUT &In) {
  const DWORD Thread = GetWindowThreadProcessId(Window, nullptr);
  if (!Thread)
    return;
  bool Schedule;
  {
    std::lock_guard<std::mutex> Guard(InputLock);
    InputQueue &Q = Inputs[Thread];
    Q.Events.emplace_back(Window, In);
    // A hand-over lost with a window that went before its thread took it
    // is made again.
    Schedule = !Q.Scheduled || GetTickCount64() - Q.ScheduledAt > 1000;
  }
  if (Schedule)
    scheduleInput(Thread, Window);
}

void X11Display::scheduleInput(DWORD Thread, HWND Window) {
  {
    std::lock_guard<std::mutex> Guard(InputLock);
    InputQueue &Q = Inputs[Thread];
    Q.Scheduled = true;
    Q.ScheduledAt = GetTickCount64();
  }
  if (ui::runOnWindowThread(Window, [this, Thread] { deliverInput(Thread); }))
    return;
  // The window is gone: the events for it go with it; the next event for
  // the thread hands over again.
  std::lock_guard<std::mutex> Guard(InputLock);
  InputQueue &Q = Inputs[Thread];
  Q.Scheduled = false;
  while (!Q.Events.empty() && !IsWindow(Q.Events.front().first))
    Q.Events.pop_front();
}

// On the window's thread: the next event, once no posted message is ahead
// of it (a few turns at most, so a thread that posts to itself without end
// still gets its input).
void X11Display::deliverInput(DWORD Thread) {
  constexpr int MostDeferrals = 16;
  HWND Window = nullptr;
  INPUT In{};
  {
    std::lock_guard<std::mutex> Guard(InputLock);
    InputQueue &Q = Inputs[Thread];
    if (Q.Events.empty()) {
      Q.Scheduled = false;
      return;
    }
    Window = Q.Events.front().first;
    if (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) && Q.Deferred < MostDeferrals) {
      ++Q.Deferred;
    } else {
      Q.Deferred = 0;
      In = Q.Events.front().second;
      Q.Events.pop_front();
      Window = nullptr;
    }
  }
  if (Window) {
    scheduleInput(Thread, Window);
    return;
  }
  ui::feedInput(In);
  HWND Next = nullptr;
  {
    std::lock_guard<std::mutex> Guard(InputLock);
    InputQueue &Q = Inputs[Thread];
    if (Q.Events.empty())
      Q.Scheduled = false;
    else
      Next = Q.Events.front().first;
  }
  if (Next)
    scheduleInput(Thread, Next);
}

void X11Display::onButton(const xcb_button_press_event_t *E, bool Down) {
  HWND Window = handleOfX(E->event);
  if (!Window)
    return;
  DWORD Flags = 0, Data = 0;
  switch (E->detail) {
  case 1: Flags = Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP; break;
  case 2: Flags = Down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP; break;
  case 3: Flags = Down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP; break;
  case 4:
  case 5:
    // One notch a press; the release says nothing more.
    if (!Down)
      return;
    Flags = MOUSEEVENTF_WHEEL;
    Data = static_cast<DWORD>(E->detail == 4 ? WHEEL_DELTA : -WHEEL_DELTA);
    break;
  default: return;
  }
  feedMouse(Window, Flags, E->root_x, E->root_y, Data);
}

} // namespace tavisk::x11
