// The drop targets of this process, and how a drag reaches a target in
// another process.
//
// RegisterDragDrop keeps the target here and marks the window with the
// property DropHostProperty, whose value is a hidden message-only window of
// the registering thread: the drop host. A drag from another process sends
// the host the four steps of the protocol (wire below); the host calls the
// target on its own thread, as a target expects.
//
//   WM_COPYDATA, dwData = DragEnterTag   payload: EnterHeader, then the
//                                        formats (packFormats); result: effect
//   DragOverMessage   wParam: window | key state << 32; lParam: the point
//                     (x low, y high 32 bits); result: effect
//   DragLeaveMessage  wParam: window
//   DropMessage       as DragOverMessage; result: effect
#pragma once

#include "platform/shell/dragdrop.h"

#include <cstdint>

namespace tavisk::shell {

inline constexpr const char *DropHostProperty = "TaviskDropHost";
inline constexpr ULONG_PTR DragEnterTag = 0x54444E45; // "ENDT"

struct EnterHeader {
  uint32_t Window;
  uint32_t KeyState;
  int32_t X, Y;
  uint32_t Allowed; // the effects the source allows
};

UINT dragOverMessage();
UINT dragLeaveMessage();
UINT dropMessage();

inline LPARAM packPoint(POINTL P) {
  return static_cast<LPARAM>(static_cast<uint64_t>(static_cast<uint32_t>(P.x)) |
                             (static_cast<uint64_t>(static_cast<uint32_t>(P.y)) << 32));
}
inline POINTL unpackPoint(LPARAM L) {
  const uint64_t V = static_cast<uint64_t>(L);
  return POINTL{static_cast<LONG>(static_cast<uint32_t>(V)),
                static_cast<LONG>(static_cast<uint32_t>(V >> 32))};
}

// The target registered on a window of this process (one more reference),
// or null.
IDropTarget *localDropTarget(HWND Window);

} // namespace tavisk::shell
