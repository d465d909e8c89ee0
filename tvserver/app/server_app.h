// Process-wide services of the server program: settings, the connection
// log, resource texts, the platform security check and what start-up
// worked out. Connection threads call these; none keeps state beyond the
// caches named below.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <string>
#include <string_view>
#include <vector>

namespace tvserver {

// The suite key and the program's machine key beneath it.
inline constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
std::string programMachineKey();

// The command port (TCP) and the browse port (UDP): 3862, or the value of the
// environment variable TAVISK_SERVER_PORT, which the network client reads too
// (tests run a server on a free port of their own).
UINT serverPort();

// The connection password as its derived server key (common/secret_digest.h):
// empty when no password is set. "PassWord" holds the key; a plain value
// stored earlier (at most 31 characters) is turned into its key on reading.
std::string readServerKey();
// Stores Password (plain text) as its key; false when it cannot be stored.
bool writePassword(std::string_view Password);

// "AllowAddress" / "DenyAddress" split on ";", read afresh at every call.
std::vector<std::string> readAllowList();
std::vector<std::string> readDenyList();
// True when the peer (dotted text) may be served by the two lists.
bool addressAdmitted(const std::string &DottedPeer);

// "CClientTO" in seconds; 60 when 0 or missing; kept once non-zero.
DWORD clientTimeoutSeconds();

// A value of the profile section "Settings" ("MessageLevel", "MaxLogCount",
// "ConnectionBacklog", "SetPasswordMessage").
int profileSetting(const char *Name, int Default);
bool writeProfileSetting(const char *Name, int Value);

// The platform security check of a peer; false without the outside library.
bool platformSecurityCheck(const std::string &DottedPeer);

// Worked out at start-up, before any connection exists; read without a lock.
struct RecordingQualities {
  int High = -1;
  int Standard = -1;
  int Long = -1;
};
const RecordingQualities &recordingQualities();
const std::string &playerVersionText();

// Text Id of the resource library "tvserverres" (empty when missing).
std::string resourceText(UINT Id);

// Appends a line to the connection log with its "[%Y/%m/%d %H:%M:%S] " prefix.
void appendLog(std::string_view Text);

// The main window (0 before it exists) and the closing flag, set when the
// main window starts to close: no log or user-count notices are posted to
// it from then on.
HWND mainWindow();
bool closingFlag();

} // namespace tvserver
