// The player window's drop target: capsules dragged from the library
// explorer get the copy look over the player, anything else none. Letting
// go of them does nothing: the drop is refused and reports no effect.
#pragma once

#include "platform/mfc/ole.h"

#include <functional>

namespace roamview::panel {

// The explorer's formats a drag of capsules offers.
inline constexpr const char *CapsuleListFormat = "VidmoraCapsuleList";
inline constexpr const char *CapsuleTapeFormat = "VidmoraCapsuleTape";
inline constexpr const char *CapsuleMultiFormat = "VidmoraCapsuleMulti";
inline constexpr const char *CapsuleNotPlayFormat = "VidmoraCapsuleNotPlay";

struct CapsuleFormats {
  CapsuleFormats();
  UINT Tape, List, Multi, NotPlay;
};

// Copy when the data offers the list, the tape or the multiple-capsule
// format, asked in that order; no effect otherwise.
DROPEFFECT capsuleDropEffect(const CapsuleFormats &Formats, const std::function<bool(UINT)> &Offered);

class CCapsuleDropTarget : public COleDropTarget {
public:
  DROPEFFECT OnDragOver(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState, CPoint point) override;
  BOOL OnDrop(CWnd *pWnd, COleDataObject *pDataObject, DROPEFFECT dropEffect, CPoint point) override;

private:
  CapsuleFormats Formats;
};

} // namespace roamview::panel
