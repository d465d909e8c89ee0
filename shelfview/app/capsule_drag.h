// Dragging capsules out of the views and dropping them on a cabinet of the
// cabinet pane. A drag carries the capsule formats of capsule_formats.h,
// is also put on the clipboard, and shows cursor 157 while a drop would
// copy, 155 while it would move and 156 where nothing can be dropped.
//
// Over the cabinet pane the two effects mean the opposite of their names:
// DROPEFFECT_MOVE (2) copies into the cabinet and keeps the source,
// DROPEFFECT_COPY (1) moves the capsules there. Without a key local capsules
// go to a local cabinet by moving, anything else by copying; Shift or Ctrl
// turns that round; capsules from a demo cabinet are always copied.
#pragma once

#include "shelfview/lib/capsule_formats.h"

#include "platform/mfc/mfc.h"
#include "platform/mfc/ole.h"

#include <cstdint>
#include <vector>

namespace shelfview {

class CTapeApi;
class CIconViewContainer;

// Cursors of the drag's feedback.
enum : UINT { CursorMove = 155, CursorNone = 156, CursorCopy = 157 };
UINT CursorForEffect(DROPEFFECT Effect);

// The effect over a cabinet: TargetClass 0 (no target, a read-only folder),
// 1 (a local cabinet) or -1 (another cabinet); the drag's local and demo
// flags; whether Shift or Ctrl is held; the effects the source allows (an
// effect it lacks becomes the other one when it has that).
DROPEFFECT CabinetDropEffect(int TargetClass, uint32_t Local, uint32_t Demo, bool Modifier, DROPEFFECT Allowed);

class CCapsuleDropSource : public COleDropSource {
public:
  SCODE GiveFeedback(DROPEFFECT Effect) override;
};

// Drags the capsules (in view order) with the effects allowed: the icon
// view allows both and marks demo cabinets, the details list allows
// DROPEFFECT_COPY only. What a drop does is the target's business; the
// effect the drag ends with is returned for the caller's clean-up.
DROPEFFECT BeginCapsuleDrag(CTapeApi &Api, const std::vector<uint32_t> &Tapes, DROPEFFECT Allowed, bool MarkDemo);

// The cabinet pane's drop target, registered on the icon container.
class CCapsuleDropTarget : public COleDropTarget {
public:
  explicit CCapsuleDropTarget(CIconViewContainer &View);

  DROPEFFECT OnDragOver(CWnd *Window, COleDataObject *Data, DWORD KeyState, CPoint Point) override;
  BOOL OnDrop(CWnd *Window, COleDataObject *Data, DROPEFFECT Effect, CPoint Point) override;

private:
  CIconViewContainer &View;
  CapsuleFormats Formats;
};

} // namespace shelfview
