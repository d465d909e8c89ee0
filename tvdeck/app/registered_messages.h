// The window messages the viewer registers when it loads, kept for the
// windows that use them.
#pragma once

#include "platform/kernel/types.h"

namespace tvdeck {

struct ViewerMessages {
  UINT FilmrollDoubleClick = 0; // "double click@filmroll"
  UINT FilmrollDrag = 0;        // "drag@filmroll"
  UINT FilmrollScrollEnd = 0;   // "sb end@filmroll"
  UINT FilmrollScrollTrack = 0; // "sb track@filmroll"
  UINT FilmrollClick = 0;       // "single click@filmroll"
  UINT FilmrollAreaRoll = 0;    // "roll@FilmrollAreaWnd"
  UINT QueryConnectedServer = 0;
  UINT DenyEndSession = 0; // "WmShowMessage(WM_QUERYENDSESSION DENY)"
  UINT DenySuspend = 0;    // "WmShowMessage(WM_SUSPEND DENY)"
  UINT SessionConnectionChanged = 0;
};

// Registers them once; later calls change nothing.
void registerViewerMessages();
const ViewerMessages &viewerMessages();

} // namespace tvdeck
