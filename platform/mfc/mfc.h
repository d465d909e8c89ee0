// The class-library family's umbrella header: command targets and message
// maps, windows, the application and user-interface threads, dialogs and
// data exchange, frames, the standard controls, device contexts and drawing
// objects, geometry, texts and times. The socket classes still live in the
// net family (platform/net/async_socket.h).
#pragma once

#include "platform/mfc/cmd_target.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/ddx.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/frame_wnd.h"
#include "platform/mfc/gdi_objects.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/message_map.h"
#include "platform/mfc/win_app.h"
#include "platform/mfc/win_thread.h"
#include "platform/mfc/wnd.h"
