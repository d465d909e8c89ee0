// Stand-ins for the program's process-wide services until start-up and the
// settings are built: no password, no lists, default settings, no texts.
#include "tvserver/app/server_app.h"

#include <cstdio>
#include <cstdlib>

namespace tvserver {
std::string programMachineKey() { return std::string(SuiteKey) + "\\tvserver"; }
UINT serverPort() {
  // "4000" gives port 4000, while an unset variable, text without a leading number, "-5" and
  // "70000" all give 3862.
  const char *Given = std::getenv("TAVISK_SERVER_PORT");
  int Port = Given ? std::atoi(Given) : 0;
  return Port > 0 && Port < 65536 ? UINT(Port) : 3862;
}
std::string readServerKey() { return {}; }
bool writePassword(std::string_view) { return false; }
std::vector<std::string> readAllowList() { return {}; }
std::vector<std::string> readDenyList() { return {}; }
bool addressAdmitted(const std::string &) { return true; }
DWORD clientTimeoutSeconds() { return 60; }
int profileSetting(const char *, int Default) { return Default; }
bool platformSecurityCheck(const std::string &) { return false; }
const RecordingQualities &recordingQualities() {
  // Static because a reference is returned; all three qualities stay at -1.
  static RecordingQualities Q;
  return Q;
}
const std::string &playerVersionText() {
  static std::string Text;
  return Text;
}
std::string resourceText(UINT) { return {}; }
void appendLog(std::string_view Text) {
  // The precision bounds the output, because a string_view need not end in a zero.
  std::fprintf(stderr, "%.*s\n", int(Text.size()), Text.data());
}
HWND mainWindow() { return nullptr; }
bool closingFlag() { return false; }
} // namespace tvserver
