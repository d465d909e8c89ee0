// Stands in for the area setup program in tests: makes the channel table an
// area setup would make and registers it, as the program does before it
// ends. With the environment variable AREASETUP_STANDIN=nothing it ends
// without doing anything.
#include "platform/kernel/kernel.h"

#include <cstdlib>
#include <cstring>
#include <string>

static bool setString(const char *SubKey, const char *Name, const std::string &Value) {
  HKEY Key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, SubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                     nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG R = RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                         static_cast<DWORD>(Value.size() + 1));
  RegCloseKey(Key);
  return R == ERROR_SUCCESS;
}

int main() {
  const char *Mode = std::getenv("AREASETUP_STANDIN");
  if (Mode && std::strcmp(Mode, "nothing") == 0)
    return 0;

  CreateDirectory("C:\\Tavisk", nullptr);
  const std::string Path = "C:\\Tavisk\\CHANNEL.SDB";
  const std::string Text = "# version: 2\r\n# Channels of the area\r\n"
                           "1,3,0,1,4,Cable 4,Cable 4\r\n"
                           "2,3,0,1,7,Cable 7,Cable 7\r\n"
                           "0,3,0,100,0,Rear video,Rear video\r\n";
  HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return 1;
  DWORD Written = 0;
  BOOL Ok = WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
  CloseHandle(File);
  if (!Ok || !setString("Software\\Corvane Corporation\\Tavisk", "ChannelDB", Path))
    return 1;
  return 0;
}
