// Tree and geometry questions about this process's own windows, answered in
// one look at the process's records: no directory read, no system call and
// no copy of a window's strings. Programs ask them in loops (a dialog finds
// its controls, a view walks its children), so each stays within a few
// times the cost of a message sent to an own window.
//
// Each answers nullopt when the window (or the parent asked about) is not
// this process's, and the caller then asks the directory.
#pragma once

#include "platform/user/internal/state.h"

#include <optional>

namespace tavisk::user {

// The fields of a window that tree and geometry questions need.
struct WindowFacts {
  uint32_t Handle = 0;
  WindowKind Kind = WindowKind::TopLevel;
  uint32_t Parent = 0; // a child's parent, a top-level window's owner
  uint32_t Style = 0;
  int32_t Id = 0;
  RECT Rect{};
  RECT Client{};
};

// An own window's facts from this process's record, another's from the
// directory; nullopt when there is no such window.
std::optional<WindowFacts> windowFacts(HWND Window);

namespace own {

// The top child of an own window in the stacking order; 0 when it has none.
std::optional<uint32_t> firstChild(uint32_t Parent);

// GW_HWNDFIRST, GW_HWNDLAST, GW_HWNDNEXT or GW_HWNDPREV of an own child
// window whose parent is own too; 0 when there is no such sibling.
std::optional<uint32_t> sibling(uint32_t Window, UINT Command);

// The child of an own window with control id Id, top of the stacking order
// first (as GetDlgItem visits them); 0 when none has it.
std::optional<uint32_t> childWithId(uint32_t Parent, int32_t Id);

} // namespace own
} // namespace tavisk::user
