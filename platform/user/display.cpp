// The display seam and its null backend.
#include "platform/user/display.h"

#include "platform/user/internal/display_notify.h"
#include "platform/user/internal/state.h"

#include <atomic>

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

} // namespace tavisk::user
