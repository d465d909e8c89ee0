// The display seam: how a backend that shows windows somewhere (an X
// server, later) follows the top-level windows of this process and feeds
// the host's input back. Painting stays on the windows' own surfaces; a
// backend is told what changed and reads the pictures with renderWindow.
// Only the null backend, which shows nothing, is here.
#pragma once

#include "platform/user/user.h"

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

} // namespace tavisk::ui
