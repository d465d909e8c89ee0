// CCapsuleDropTarget: capsules dragged from the library explorer and dropped
// on the picture (the view registers it on its video window on models that
// show TV while they record): the drop plays the capsule and brings the
// viewer forward.
#pragma once

#include "platform/mfc/mfc.h"
#include "platform/mfc/ole.h"

#include <functional>
#include <optional>

namespace tvdeck {

class CCapsuleDropTarget : public COleDropTarget {
public:
  // MainWindow: where the play request goes (the application's main window
  // unless a test names another).
  explicit CCapsuleDropTarget(std::function<HWND()> MainWindow = {});

  DROPEFFECT OnDragOver(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState, CPoint point) override;
  DROPEFFECT OnDragEnter(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState, CPoint point) override;
  // Plays the capsule whose tape ID the data carries ("VidmoraCapsuleTape"
  // before "VidmoraCapsuleList"). False, with nothing done, for data in
  // neither format or whose block is shorter than the 4-byte tape ID.
  BOOL OnDrop(CWnd *pWnd, COleDataObject *pDataObject, DROPEFFECT dropEffect, CPoint point) override;

  // The tape ID of the data: the first 32-bit value of the tape format's
  // block, else of the list format's; nothing when neither is offered or
  // the block is shorter than 4 bytes.
  std::optional<DWORD> tapeIdOf(COleDataObject &Data) const;

  CLIPFORMAT m_cfTape = 0;
  CLIPFORMAT m_cfList = 0;

private:
  bool offers(COleDataObject &Data) const;
  std::function<HWND()> MainWindow;
};

} // namespace tvdeck
