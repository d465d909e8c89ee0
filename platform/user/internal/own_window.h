// Changes of this process's own windows' fields: made in the process's
// records (state.h) and written through to the window directory before the
// call returns, so another process sees them once the changing call is done.
// A change another process asks for (SetProp, RemoveProp, ShowWindow on our
// window) arrives at this process's router and is made here too.
#pragma once

#include "platform/user/internal/directory.h"
#include "platform/user/internal/state.h"

#include <optional>
#include <string>

namespace tavisk::user {

// Changes an own window's style (or extended style) with Change, atomically
// within the process, and writes the new value through to the directory
// before returning the old one.
template <class F> uint32_t updateOwnStyle(Window &W, bool Extended, F &&Change) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Write(P.WriteThrough);
  uint32_t Old, New;
  {
    std::lock_guard<std::mutex> Guard(P.Lock);
    uint32_t &Field = Extended ? W.ExStyle : W.Style;
    Old = Field;
    New = Change(Old);
    Field = New;
  }
  if (New != Old) {
    if (Extended)
      directory::setExStyle(handleValue(W.Handle), New);
    else
      directory::setStyle(handleValue(W.Handle), New);
  }
  return Old;
}

int32_t exchangeOwnId(Window &W, int32_t Id);
bool setOwnTitle(Window &W, const char *Text);

// The new style after ShowWindow(Command).
uint32_t shownStyle(uint32_t Old, int Command);

// ShowWindow on an own window: returns whether it was visible. The window
// procedure hears WM_SHOWWINDOW when the calling thread owns the window.
bool showOwnWindow(const std::shared_ptr<Window> &W, int Command);

void setOwnProp(Window &W, const std::string &Name, int64_t Value);
std::optional<int64_t> removeOwnProp(Window &W, const std::string &Name);

} // namespace tavisk::user
