// The check before a deck B tape plays.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/queries/tape_ready.h"

namespace tvdeck {

int CChildView::vwCheckTapeReady(DWORD TapeID) {
  CRerarApp &App = theDeck();
  // Chasing playback follows the tape being recorded, which is always there.
  if (App.m_bSlip)
    return 1;
  if (const UINT Message = tapeReadiness(::GetParent(GetSafeHwnd()), TapeID)) {
    App.apMessageBox(Message, 0);
    return 0;
  }
  return 1;
}

} // namespace tvdeck
