// The class-library family's umbrella header: the window class CWnd and the
// user-interface thread class CWinThread. The socket classes still live in
// the net family (platform/net/async_socket.h).
#pragma once

#include "platform/mfc/wnd.h"
#include "platform/mfc/win_thread.h"
