// The shell family's umbrella header: the tray icon, shell verbs, special
// folders and shortcuts, the file and folder dialogs, help calls, drag and
// drop and the OLE clipboard, and (from the user family) the clipboard.
#pragma once

#include "platform/shell/tray.h"
#include "platform/shell/shell_exec.h"
#include "platform/shell/browse_folder.h"
#include "platform/shell/file_dialog.h"
#include "platform/shell/help.h"
#include "platform/shell/clipboard.h"
#include "platform/shell/system_events.h"
#include "platform/shell/dragdrop.h"
