/*
 * Changes a window's record and its directory entry as a pair. WriteThrough is taken first and
 * held across both writes, while the process lock covers just the record and is released before
 * the directory is called. showOwnWindow builds on this: the style changes first, then come the
 * message, repainting, focus and display, and last the new placement.
 */
#include "platform/user/internal/own_window.h"

#include "platform/user/internal/dialog.h"
#include "platform/user/internal/display_notify.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/paint.h"
#include "platform/user/user.h"

#include <utility>

namespace tavisk::user {

int32_t exchangeOwnId(Window &W, int32_t Id) {
  ProcessState &P = processState();
  // Held over both writes so they land in the same order: if two threads set 1 and then 2, the
  // directory cannot end at 1 while the record says 2.
  std::lock_guard<std::mutex> Write(P.WriteThrough);
  int32_t Old;
  {
    std::lock_guard<std::mutex> Guard(P.Lock);
    Old = std::exchange(W.Id, Id);
  }
  if (Old != Id)
    directory::setId(handleValue(W.Handle), Id);
  return Old;
}

bool setOwnTitle(Window &W, const char *Text) {
  ProcessState &P = processState();
  bool Stored;
  {
    std::lock_guard<std::mutex> Write(P.WriteThrough);
    {
      std::lock_guard<std::mutex> Guard(P.Lock);
      W.Title = Text;
    }
    // The record keeps the new title whatever this returns; the result tells the caller about the
    // directory alone.
    Stored = directory::setTitle(handleValue(W.Handle), Text);
  }
  displayRetitled(W.Handle);
  return Stored;
}

uint32_t shownStyle(uint32_t Old, int Command) {
  uint32_t Style = Old;
  if (Command == SW_HIDE)
    Style &= ~static_cast<uint32_t>(WS_VISIBLE);
  else
    Style |= WS_VISIBLE;
  // Both bits are cleared, then set again as the command asks. Hiding a maximised window keeps
  // WS_MAXIMIZE, so a later SW_SHOW brings it back maximised; SW_RESTORE matches no branch below
  // and leaves both clear.
  Style &= ~static_cast<uint32_t>(WS_MINIMIZE | WS_MAXIMIZE);
  if (Command == SW_SHOWMINIMIZED || Command == SW_MINIMIZE || Command == SW_SHOWMINNOACTIVE)
    Style |= WS_MINIMIZE;
  else if (Command == SW_SHOWMAXIMIZED)
    Style |= WS_MAXIMIZE;
  else if (Command == SW_HIDE || Command == SW_SHOWNA || Command == SW_SHOW)
    Style |= Old & (WS_MINIMIZE | WS_MAXIMIZE);
  return Style;
}


bool showOwnWindow(const std::shared_ptr<Window> &W, int Command) {
  {
    // A window minimised from maximised restores to maximised.
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    if (Command == SW_RESTORE && (W->Style & WS_MINIMIZE) && W->RestoreMaximized)
      Command = SW_SHOWMAXIMIZED;
  }
  uint32_t Old = updateOwnStyle(*W, false, [Command](uint32_t S) { return shownStyle(S, Command); });
  bool WasVisible = Old & WS_VISIBLE;
  // Worked out from Old again, not read back, since another thread may have changed the record in
  // the meantime.
  bool Visible = shownStyle(Old, Command) & WS_VISIBLE;
  const bool OwnThread = W->Tid == currentTid();
  if (Visible != WasVisible && OwnThread)
    callWindow(W, WM_SHOWWINDOW, Visible ? TRUE : FALSE, 0);
  if (Visible && !WasVisible)
    invalidateOwn(W, nullptr, nullptr, true, true, true);
  else if (!Visible && WasVisible)
    exposeUnder(W);
  if (!Visible && WasVisible && OwnThread)
    moveFocusFromUnusable(W->Handle);
  if (Visible != WasVisible) {
    if (Visible)
      displayShown(W->Handle);
    else
      displayHidden(W->Handle);
  }
  RECT Rect;
  // Without a new rectangle the show ends here, after the style, messages and display are already
  // done.
  if (!placementFor(W, Command, Old, Rect))
    return WasVisible;
  if (OwnThread) {
    // Stacking and activation stay as they are; SWP_FRAMECHANGED has the client area calculated
    // again even if the size is the same.
    setOwnWindowPos(W, nullptr, Rect.left, Rect.top, Rect.right - Rect.left,
                    Rect.bottom - Rect.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  } else {
    // Asked for by another process and made by the router thread: the new
    // place without the messages, which only the owner thread may hear.
    uint32_t Style, ExStyle;
    bool HasMenu;
    {
      ProcessState &P = processState();
      std::lock_guard<std::mutex> Guard(P.Lock);
      Style = W->Style;
      ExStyle = W->ExStyle;
      HasMenu = W->Menu != nullptr;
    }
    // The client area comes from the default calculation, because the window procedure cannot be
    // asked with WM_NCCALCSIZE on this thread.
    storeGeometry(*W, Rect, defaultClientOf(Style, ExStyle, HasMenu, Rect));
    invalidateOwn(W, nullptr, nullptr, true, true, true);
  }
  // Minimised, the window's surface held its frame alone.
  if ((Old & WS_MINIMIZE) && !(shownStyle(Old, Command) & WS_MINIMIZE))
    exposeTree(W);
  return WasVisible;
}

void setOwnProp(Window &W, const std::string &Name, int64_t Value) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Write(P.WriteThrough);
  {
    std::lock_guard<std::mutex> Guard(P.Lock);
    W.Props[Name] = Value;
  }
  directory::setProp(handleValue(W.Handle), Name, Value);
}

std::optional<int64_t> removeOwnProp(Window &W, const std::string &Name) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Write(P.WriteThrough);
  std::optional<int64_t> Value;
  {
    std::lock_guard<std::mutex> Guard(P.Lock);
    auto It = W.Props.find(Name);
    // A missing property returns before the directory is touched, and the empty result keeps it
    // distinct from a stored 0.
    if (It == W.Props.end())
      return std::nullopt;
    Value = It->second;
    W.Props.erase(It);
  }
  directory::removeProp(handleValue(W.Handle), Name);
  return Value;
}

} // namespace tavisk::user
