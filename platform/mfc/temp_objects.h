// Temporary wrappers: the object FromHandle gives for a handle that no
// object owns. They belong to the thread that asked and last until it next
// idles (AfxDeleteTempObjects), so a handler may keep the pointer for the
// length of its message and no longer.
#pragma once

#include "platform/mfc/wnd.h"

#include <memory>

namespace tavisk::mfc {

// The thread's temporary window wrapper of Window that is a T, or null.
TAVISK_PLATFORM_API CWnd *findTempWindow(HWND Window, bool (*IsKind)(CWnd *));
TAVISK_PLATFORM_API void keepTempWindow(std::unique_ptr<CWnd> Object);

template <class T> bool isKind(CWnd *Object) { return dynamic_cast<T *>(Object) != nullptr; }

// The object bound to Window when it is a T; else a temporary T wrapping it.
template <class T> T *tempWindow(HWND Window) {
  if (!Window)
    return nullptr;
  if (CWnd *Bound = CWnd::FromHandlePermanent(Window))
    if (T *Object = dynamic_cast<T *>(Bound))
      return Object;
  if (CWnd *Temp = findTempWindow(Window, &isKind<T>))
    return static_cast<T *>(Temp);
  auto Made = std::make_unique<T>();
  Made->Attach(Window);
  T *Object = Made.get();
  keepTempWindow(std::move(Made));
  return Object;
}

} // namespace tavisk::mfc
