/*
 * Keeps one process-wide set of message numbers: registerViewerMessages() fills it from fixed
 * strings and viewerMessages() hands it out read-only, so registration must come first or every
 * number reads 0.
 */
#include "tvdeck/app/registered_messages.h"

#include "platform/user/user.h"

namespace tvdeck {

namespace {
ViewerMessages Registered;
} // namespace

void registerViewerMessages() {
  // The first number filled doubles as the done mark. Windows gives every program that registers
  // the same string the same number, so the strings must stay exactly as they are.
  if (Registered.FilmrollDoubleClick)
    return;
  Registered.FilmrollDoubleClick = RegisterWindowMessage("double click@filmroll");
  Registered.FilmrollDrag = RegisterWindowMessage("drag@filmroll");
  Registered.FilmrollScrollEnd = RegisterWindowMessage("sb end@filmroll");
  Registered.FilmrollScrollTrack = RegisterWindowMessage("sb track@filmroll");
  Registered.FilmrollClick = RegisterWindowMessage("single click@filmroll");
  Registered.FilmrollAreaRoll = RegisterWindowMessage("roll@FilmrollAreaWnd");
  Registered.QueryConnectedServer = RegisterWindowMessage("QueryConnectedServer");
  Registered.DenyEndSession = RegisterWindowMessage("WmShowMessage(WM_QUERYENDSESSION DENY)");
  Registered.DenySuspend = RegisterWindowMessage("WmShowMessage(WM_SUSPEND DENY)");
  Registered.SessionConnectionChanged = RegisterWindowMessage("SessionConnectionChanged");
}

const ViewerMessages &viewerMessages() { return Registered; }

} // namespace tvdeck
