// The X display backend: every shown top-level window of this process is an
// X window of its own, on one connection per process.
//
// Threads: the window's own thread calls the DisplayBackend hooks (show,
// move, repaint, hide), which create, move and paint X windows; a reader
// thread takes the server's events and hands everything that would call a
// window procedure to the window's thread (runOnWindowThread, posted
// messages, feedInput from there). Neither thread holds the table's lock
// while it calls the user family, and the window threads never wait for the
// reader. The reader waits in xcb itself, never on the connection's socket:
// a window thread waiting for a reply reads whatever events came before it
// into xcb's queue, and a reader asleep on the socket would not hear of
// them until the server next said something.
#pragma once

#include "platform/user/display.h"

#include <atomic>
#include <deque>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <xcb/xcb.h>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace tavisk::x11 {

// The atoms the backend uses, interned once.
struct Atoms {
  xcb_atom_t WmProtocols = 0, WmDeleteWindow = 0, WmState = 0, WmChangeState = 0,
             NetWmName = 0, Utf8String = 0, NetWmPid = 0, NetWmWindowType = 0,
             TypeNormal = 0, TypeDialog = 0, TypePopupMenu = 0, TypeTooltip = 0,
             MotifWmHints = 0, NetWorkarea = 0, NetActiveWindow = 0, NetSupportingWmCheck = 0;
};

// What the backend keeps of one shown window.
struct Shown {
  xcb_window_t Id = 0;
  xcb_gcontext_t Gc = 0;
  RECT Rect{};          // where the X window is (or was asked to be), screen coordinates
  uint32_t Depth = 24;  // 32 for a layered window on the ARGB visual
  // A layered window where the server has no ARGB visual: its colour key
  // cut out of its shape instead.
  bool KeyCut = false;
  bool OverrideRedirect = false;
  bool Mapped = false;      // MapNotify seen
  bool Iconic = false;      // minimised, by the platform or the window manager
  bool WantsFocus = false;  // activated before it was mapped
  unsigned LastConfigure = 0; // sequence of our last configure request
};

class X11Display final : public ui::DisplayBackend {
public:
  // Connects; null when no server answers (Verbose: says so).
  static X11Display *open(bool Verbose);

  void windowShown(HWND Window, const RECT &Screen) override;
  void windowMoved(HWND Window, const RECT &Screen) override;
  void windowRepainted(HWND Window, const RECT &Dirty) override;
  void windowHidden(HWND Window) override;
  void windowRetitled(HWND Window) override;
  void windowActivated(HWND Window) override;
  void windowRestacked(HWND Window) override;
  void cursorChanged(HCURSOR Cursor) override;
  void captureChanged(HWND Window) override;

  // Stops the reader thread (at exit).
  void stop();

  // The character the key of scan code Scan (the X key code less 8) makes
  // on the server's layout with the modifiers given; 0 for none. Any
  // thread.
  uint32_t characterOf(unsigned Scan, bool Shift, bool Caps, bool AltGr);

private:
  X11Display() = default;
  bool connect(bool Verbose);
  void readScreen();

  // Window-thread side (x11_display.cpp).
  void createWindow(HWND Window, const RECT &Screen, Shown &Out);
  void setTitle(xcb_window_t Id, HWND Window);
  void present(HWND Window, xcb_window_t Id, xcb_gcontext_t Gc, uint32_t Depth, RECT Area);
  void putImage(xcb_window_t Id, xcb_gcontext_t Gc, uint32_t Depth, int X, int Y, int Width,
                int Height, const uint32_t *Pixels);
  bool presentShared(HWND Window, xcb_window_t Id, xcb_gcontext_t Gc, uint32_t Depth, RECT Area);
  void setUpSharedMemory();
  bool growSegment(size_t Bytes);
  void layer(HWND Window, uint32_t *Pixels, size_t Count);
  void cutOutKey(HWND Window, xcb_window_t Id); // x11_shape.cpp
  void destroyShown(const Shown &S);
  void restack();
  void focus(xcb_window_t Id);
  xcb_cursor_t cursorFor(uintptr_t StandardId);
  bool lost() const { return Lost.load(); }

  // Reader side (x11_events.cpp).
  void readLoop();
  void handle(const xcb_generic_event_t *Event);
  void onConfigure(const xcb_configure_notify_event_t *E);
  void onKey(const xcb_key_press_event_t *E, bool Down);
  void onButton(const xcb_button_press_event_t *E, bool Down);
  void onMotion(int RootX, int RootY);
  void onFocusIn(xcb_window_t Id, unsigned Sequence);
  void onClientMessage(const xcb_client_message_event_t *E);
  void onState(xcb_window_t Id);
  void onMap(xcb_window_t Id, bool Mapped);
  void feedMouse(HWND Window, DWORD Flags, int RootX, int RootY, DWORD Data);
  void queueInput(HWND Window, const INPUT &In);
  void deliverInput(DWORD Thread);
  void scheduleInput(DWORD Thread, HWND Window);
  bool setUpKeyboard();
  void reloadKeymap();
  void goHeadless();
  HWND handleOfX(xcb_window_t Id);

  xcb_connection_t *Connection = nullptr;
  xcb_screen_t *Screen = nullptr;
  xcb_visualid_t ArgbVisual = 0;
  xcb_colormap_t ArgbColormap = 0;
  uint32_t MaxRequestBytes = 0;
  bool HasWindowManager = false;
  bool HasShape = false; // the Shape extension
  Atoms A;

  xkb_context *Xkb = nullptr;
  xkb_keymap *Keymap = nullptr;
  xkb_state *KeyState = nullptr;
  // The US layout, which names the keys the server's layout gives no
  // virtual key (a letter with an accent, a dead key) by their place.
  xkb_keymap *UsKeymap = nullptr;
  // Keymap and Group as the window threads read them to translate keys;
  // the reader changes them under the lock.
  std::mutex KeymapLock;
  std::atomic<uint32_t> Group{0};
  int32_t KeyboardDevice = -1;
  uint8_t XkbEventBase = 0;

  std::mutex Lock; // the tables and the cursor cache
  std::unordered_map<HWND, Shown> Windows;
  std::unordered_map<xcb_window_t, HWND> ByX;
  std::unordered_map<uintptr_t, xcb_cursor_t> Cursors;
  xcb_cursor_t Current = 0;
  xcb_window_t Grabbed = 0; // the X window holding the pointer for a capture
  int LastX = -1, LastY = -1; // where the pointer was last fed

  // One presenter at a time, from reading the window's pixels to issuing
  // the request that carries them: the server then takes pictures in the
  // order they were read, and an expose answered on the reader thread with
  // pixels read before a paint never lands after the paint's own present.
  std::mutex PresentLock;

  // A segment of shared memory the server reads presented pixels from
  // (MIT-SHM, on a local server), used under PresentLock and written again
  // only once the server has taken the last picture.
  bool SharedMemory = false;
  uint32_t Segment = 0;       // the server's name for it
  uint32_t *SegmentData = nullptr;
  size_t SegmentBytes = 0;
  bool SegmentBusy = false;   // a put from it may not be done yet

  // Host input waiting for each window thread. The thread takes one event
  // at a time, and only when no posted message is ahead of it, as input
  // comes after posted messages: a key routed to the focus window only once
  // what the key before it did (a Tab's move of the focus, the character it
  // made) has happened.
  struct InputQueue {
    std::deque<std::pair<HWND, INPUT>> Events;
    bool Scheduled = false;
    ULONGLONG ScheduledAt = 0;
    int Deferred = 0;
  };
  std::mutex InputLock;
  std::unordered_map<DWORD, InputQueue> Inputs;

  // The X windows stack as the platform stacks their windows, which is
  // the order its router hands clicks by: one restack at a time, from
  // reading the platform's order to the requests that follow it.
  std::mutex RestackLock;

  // The sequence of our last request for the input focus: a focus event
  // the server made before it is out of date (the platform has moved on
  // since), and following it would activate a window it no longer wants.
  std::atomic<unsigned> LastFocus{0};

  std::atomic<bool> Lost{false};
  std::atomic<bool> Stopping{false};
  std::thread Reader;
};

} // namespace tavisk::x11
