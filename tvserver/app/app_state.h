// What the program's parts share beyond tvserver/app/server_app.h: the
// flags the main window and the password store set, the values start-up
// works out, the resource library and the log queue's reading side.
#pragma once

#include "tvserver/app/server_app.h"

#include <deque>
#include <string>

namespace tvserver {

// The main window registers itself once it exists and clears it when it is
// destroyed.
void setMainWindow(HWND Window);
void setClosingFlag();

// Set by a password change: the main window then closes without asking and
// the program starts itself again at exit.
void setRestartFlag();
bool restartFlag();

void setRecordingQualities(const RecordingQualities &Qualities);
void setPlayerVersionText(std::string Text);

// The resource library "tvserverres", looked for beside the library that
// "RESOURCEPATH" names. Loaded on first need (start-up asks first), so a
// part that reads a text before start-up ran sees the same texts.
HMODULE resourceLibrary();
void freeResourceLibrary();

// The application name (resource text 100): the profile's name and the
// main window's title; "tvserver" when the resource library is missing.
std::string applicationName();

// Takes the oldest line of the log queue; false when it is empty. Only the
// main window reads the queue.
bool takeLogLine(std::string *Line);
// Takes every queued line, oldest first; the next line appended posts a
// new notice.
std::deque<std::string> takeLogLines();
// The most lines the queue keeps (the window's list keeps no more); a full
// queue drops its oldest line.
void setLogQueueLimit(size_t Lines);

// The names of the registered messages of the main window.
inline constexpr const char *UpdateMessagesRequest = "VdxServerUpdateMessagesRequest";
inline constexpr const char *ModifyConnectingUser = "TvserverModifyConnectingUser";
inline constexpr const char *TrayIconNotify = "TVSERVER_TrayIconNotify";
inline constexpr const char *DenySuspendRequest = "VAULTDBServDenySuspendMessageRequest";
inline constexpr const char *DenyQueryEndSessionRequest =
    "VAULTDBServDenyQueryEndSessionMessageRequest";

// The mark a second start looks for: the single-instance mutex's name and
// the property the main window carries.
inline constexpr const char *InstanceKey = "VAULTDBServAppKey_B76FC291_779A_4A48_BE3D_D39ED915E087";

} // namespace tvserver
