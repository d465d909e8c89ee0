// The display seam and its null backend.
#include "platform/user/display.h"

#include "platform/user/internal/display_notify.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/state.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

namespace tavisk::ui {

namespace {

class NullDisplay final : public DisplayBackend {
public:
  void windowShown(HWND, const RECT &) override {}
  void windowMoved(HWND, const RECT &) override {}
  void windowRepainted(HWND, const RECT &) override {}
  void windowHidden(HWND) override {}
};

} // namespace

DisplayBackend &nullDisplay() {
  static NullDisplay *Null = new NullDisplay; // never destroyed: windows go at exit
  return *Null;
}

static std::atomic<DisplayBackend *> &installed() {
  static std::atomic<DisplayBackend *> Backend{&nullDisplay()};
  return Backend;
}

DisplayBackend &activeDisplay() { return *installed().load(); }

DisplayBackend *setDisplayBackend(DisplayBackend *Backend) {
  return installed().exchange(Backend ? Backend : &nullDisplay());
}

bool displayAttached() { return installed().load() != &nullDisplay(); }

void feedInput(const INPUT &In) {
  INPUT Copy = In;
  SendInput(1, &Copy, sizeof Copy);
}

namespace {
// Work handed to window threads, by number, until they run it.
struct HostWork {
  std::mutex Lock;
  WPARAM Next = 1;
  std::map<WPARAM, std::function<void()>> Pending;
};
HostWork &hostWork() {
  static HostWork *Work = new HostWork; // never destroyed: used from any thread
  return *Work;
}
} // namespace

bool runOnWindowThread(HWND Window, std::function<void()> Work) {
  if (!user::localWindow(Window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  HostWork &H = hostWork();
  WPARAM Id;
  {
    std::lock_guard<std::mutex> Guard(H.Lock);
    Id = H.Next++;
    H.Pending.emplace(Id, std::move(Work));
  }
  if (PostMessage(Window, user::WM_TAVISK_HOSTWORK, Id, 0))
    return true;
  std::lock_guard<std::mutex> Guard(H.Lock);
  H.Pending.erase(Id);
  return false;
}

void setHostScreen(int Width, int Height, const RECT &WorkArea) {
  user::setHostScreen(Width, Height, WorkArea);
}

uintptr_t standardCursorId(HCURSOR Cursor) {
  static constexpr uintptr_t Ids[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                      32644, 32645, 32646, 32648, 32649, 32650};
  if (!Cursor)
    return 0;
  for (uintptr_t Id : Ids)
    if (LoadCursor(nullptr, MAKEINTRESOURCE(Id)) == Cursor)
      return Id;
  return 0;
}

} // namespace tavisk::ui

namespace tavisk::user {

// A top-level window of this process: its screen rectangle and whether it
// shows; false for anything else.
static bool topLevel(HWND Handle, RECT &Screen, bool &Visible) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W || W->Child || W->MessageOnly)
    return false;
  std::lock_guard<std::mutex> Guard(processState().Lock);
  Screen = W->Rect;
  Visible = W->Style & WS_VISIBLE;
  return true;
}

static ui::DisplayBackend &backend() { return ui::activeDisplay(); }

void displayShown(HWND Handle) {
  RECT Screen;
  bool Visible;
  if (topLevel(Handle, Screen, Visible) && Visible)
    backend().windowShown(Handle, Screen);
}

void displayMoved(HWND Handle) {
  RECT Screen;
  bool Visible;
  if (topLevel(Handle, Screen, Visible) && Visible)
    backend().windowMoved(Handle, Screen);
}

void displayRepainted(HWND Handle, const RECT &Dirty) {
  RECT Screen;
  bool Visible;
  if (topLevel(Handle, Screen, Visible) && Visible)
    backend().windowRepainted(Handle, Dirty);
}

void displayHidden(HWND Handle) {
  RECT Screen;
  bool Visible;
  if (topLevel(Handle, Screen, Visible))
    backend().windowHidden(Handle);
}

void displayRetitled(HWND Handle) {
  RECT Screen;
  bool Visible;
  if (topLevel(Handle, Screen, Visible) && Visible)
    backend().windowRetitled(Handle);
}

void displayActivated(HWND Handle) {
  RECT Screen;
  bool Visible;
  if (topLevel(Handle, Screen, Visible))
    backend().windowActivated(Handle);
}

void displayRestacked(HWND Handle) {
  RECT Screen;
  bool Visible;
  if (topLevel(Handle, Screen, Visible) && Visible)
    backend().windowRestacked(Handle);
}

void displayCursor(HCURSOR Cursor) { backend().cursorChanged(Cursor); }

void displayCapture(HWND Window) { backend().captureChanged(Window); }

void runHostWork(WPARAM Id) {
  ui::HostWork &H = ui::hostWork();
  std::function<void()> Work;
  {
    std::lock_guard<std::mutex> Guard(H.Lock);
    auto It = H.Pending.find(Id);
    if (It == H.Pending.end())
      return;
    Work = std::move(It->second);
    H.Pending.erase(It);
  }
  Work();
}

// The folder this library was loaded from, where the display libraries lie
// beside it.
static std::string ownFolder() {
  Dl_info Info{};
  if (!::dladdr(reinterpret_cast<void *>(&ownFolder), &Info) || !Info.dli_fname)
    return {};
  std::string Path = Info.dli_fname;
  size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string(".") : Path.substr(0, Slash);
}

// TAVISK_DISPLAY=none keeps the process headless; x11, or nothing said
// with DISPLAY set, opens the X backend, which declines when no server
// answers. Only an explicit x11 that fails says so: a process started
// without a display is headless as a matter of course.
static void loadDisplay() {
  const char *Choice = std::getenv("TAVISK_DISPLAY");
  const bool Asked = Choice && std::strcmp(Choice, "x11") == 0;
  if (Choice && *Choice && !Asked)
    return;
  const char *Display = std::getenv("DISPLAY");
  if (!Asked && (!Display || !*Display))
    return;
  std::string Path = ownFolder() + "/libtavisk_display_x11.so";
  void *Library = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Library) {
    if (Asked)
      std::fprintf(stderr, "tavisk: no X display backend (%s): headless\n", ::dlerror());
    return;
  }
  using Open = ui::DisplayBackend *(*)(bool Verbose);
  auto OpenDisplay = reinterpret_cast<Open>(::dlsym(Library, "taviskOpenX11Display"));
  ui::DisplayBackend *Backend = OpenDisplay ? OpenDisplay(Asked) : nullptr;
  if (!Backend)
    return; // the library stays: a thread of it may still be winding down
  ui::setDisplayBackend(Backend);
}

void loadDisplayOnce() {
  static std::once_flag Once;
  std::call_once(Once, loadDisplay);
}

} // namespace tavisk::user
