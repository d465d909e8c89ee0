// The class-library family's umbrella header: command targets and message
// maps, windows, the application and user-interface threads, dialogs and
// data exchange, frames, the standard controls, geometry, texts and times.
// The device contexts and drawing objects come with "platform/mfc/dc.h",
// which brings in the gdi family: a source that also includes the media
// filter headers (whose bitmap header is their own) does without them. The
// socket classes still live in the net family (platform/net/async_socket.h);
// drag and drop and data transfer come with "platform/mfc/ole.h".
#pragma once

#include "platform/mfc/cmd_target.h"
#include "platform/mfc/common_controls.h"
#include "platform/mfc/control_bars.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/mfc/ddx.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/file_dialog.h"
#include "platform/mfc/frame_wnd.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/list_controls.h"
#include "platform/mfc/message_map.h"
#include "platform/mfc/property_sheet.h"
#include "platform/mfc/range_controls.h"
#include "platform/mfc/win_app.h"
#include "platform/mfc/win_thread.h"
#include "platform/mfc/wnd.h"
