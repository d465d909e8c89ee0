/*
 * Answers a drag over the player by asking the data object for the capsule formats, whose numbers
 * are registered when the target is made; the first one it holds gives the copy effect.
 */
#include "roamview/panel/capsule_drop_target.h"

#include "platform/user/user.h"

namespace roamview::panel {

CapsuleFormats::CapsuleFormats()
    : Tape(RegisterClipboardFormat(CapsuleTapeFormat)), List(RegisterClipboardFormat(CapsuleListFormat)),
      Multi(RegisterClipboardFormat(CapsuleMultiFormat)), NotPlay(RegisterClipboardFormat(CapsuleNotPlayFormat)) {}

DROPEFFECT capsuleDropEffect(const CapsuleFormats &Formats, const std::function<bool(UINT)> &Offered) {
  for (UINT Format : {Formats.List, Formats.Tape, Formats.Multi}) {
    // Registering a format yields 0 when it fails, and such a format is passed over without asking
    // the data.
    if (Format != 0 && Offered(Format))
      return DROPEFFECT_COPY;
  }
  return DROPEFFECT_NONE;
}

DROPEFFECT CCapsuleDropTarget::OnDragOver(CWnd *, COleDataObject *pDataObject, DWORD, CPoint) {
  if (!pDataObject)
    return DROPEFFECT_NONE;
  return capsuleDropEffect(Formats,
                           [&](UINT Format) { return pDataObject->IsDataAvailable(CLIPFORMAT(Format)) != FALSE; });
}

BOOL CCapsuleDropTarget::OnDrop(CWnd *, COleDataObject *, DROPEFFECT, CPoint) { return FALSE; }

} // namespace roamview::panel
