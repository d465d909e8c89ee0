// The display seam: how a backend that shows windows somewhere (an X
// server) follows the top-level windows of this process and feeds the
// host's input back. Painting stays on the windows' own surfaces; a backend
// is told what changed and reads the pictures with windowPicture. The null
// backend, which shows nothing, is here; the X backend is a library of its
// own (tavisk_display_x11), loaded when the process makes its first
// top-level window if TAVISK_DISPLAY and DISPLAY call for it.
#pragma once

#include "platform/user/render.h"
#include "platform/user/user.h"

#include <functional>

namespace tavisk::ui {

class DisplayBackend {
public:
  virtual ~DisplayBackend() = default;
  // A top-level window of this process became visible, at Screen.
  virtual void windowShown(HWND Window, const RECT &Screen) = 0;
  // It moved or changed size while visible.
  virtual void windowMoved(HWND Window, const RECT &Screen) = 0;
  // Part of it (window coordinates) was painted.
  virtual void windowRepainted(HWND Window, const RECT &Dirty) = 0;
  // It was hidden or destroyed.
  virtual void windowHidden(HWND Window) = 0;
  // Its caption text changed.
  virtual void windowRetitled(HWND) {}
  // It became the foreground window.
  virtual void windowActivated(HWND) {}
  // Its place in the stacking order of top-level windows changed.
  virtual void windowRestacked(HWND) {}
  // The cursor this process shows changed to Cursor (null: none).
  virtual void cursorChanged(HCURSOR) {}
  // The window of this process that has the mouse capture changed to
  // Window (null: released): the host's pointer should keep coming to it
  // wherever it goes.
  virtual void captureChanged(HWND) {}
};

// The backend that shows nothing, which every process starts with.
TAVISK_PLATFORM_API DisplayBackend &nullDisplay();

// Installs this process's backend (null: the null backend) and returns the
// one it replaces. The backend is called on the thread that made the
// change, never while a lock of the family is held.
TAVISK_PLATFORM_API DisplayBackend *setDisplayBackend(DisplayBackend *Backend);

// True while a backend other than the null one is installed: the windows
// of this process are shown somewhere, so a user is there to see what a
// call opens on the host.
TAVISK_PLATFORM_API bool displayAttached();

// Host input, as a backend reads it, into this process's input router.
TAVISK_PLATFORM_API void feedInput(const INPUT &In);

// Area (window coordinates, clipped to the window on return) of a top-level
// window of this process as renderWindow shows it, into Out, without
// painting what is pending first and without calling a window procedure, so
// a backend may call it from any thread. A layered window comes as painted,
// before its key and alpha are applied. False for a window that is not an
// own top-level window, or an empty area.
TAVISK_PLATFORM_API bool windowPicture(HWND Window, RECT &Area, Image &Out);
// The same into Room pixels at Out, Area's width a row; false also when
// the area does not fit.
TAVISK_PLATFORM_API bool windowPictureInto(HWND Window, RECT &Area, uint32_t *Out, size_t Room);

// Runs Work on the thread that owns Window when that thread next takes its
// messages, before any window procedure sees the message that carries it.
// A backend's reader thread hands every change it hears of from the host to
// the window's own thread this way, since only that thread may call the
// window's procedure. False when the window is gone.
TAVISK_PLATFORM_API bool runOnWindowThread(HWND Window, std::function<void()> Work);

// The host's screen size and work area, for GetSystemMetrics and
// SystemParametersInfo, as a backend finds them on opening.
TAVISK_PLATFORM_API void setHostScreen(int Width, int Height, const RECT &WorkArea);

// The host's keyboard layout, as TranslateMessage reads a key with it: the
// character (a code point) the key of scan code Scan makes with Shift,
// Caps Lock and AltGr (Ctrl+Alt) as given; 0 for a key that makes none.
// An empty layout (the default) leaves the US layout.
using KeyboardLayout = std::function<uint32_t(unsigned Scan, bool Shift, bool Caps, bool AltGr)>;
TAVISK_PLATFORM_API void setKeyboardLayout(KeyboardLayout Layout);

// A standard cursor's resource id (IDC_ARROW, ...) for a cursor handle; 0
// for any other cursor.
TAVISK_PLATFORM_API uintptr_t standardCursorId(HCURSOR Cursor);

} // namespace tavisk::ui
