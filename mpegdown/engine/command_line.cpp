/*
 * Turns the program's arguments into a hide flag and a list of IDs, and writes, deletes or tests
 * the registry value that starts the program at logon. The parser depends on its input alone; the
 * three registry functions share one key and value name, and each closes the key it opened before
 * returning.
 */
#include "mpegdown/engine/command_line.h"

#include "platform/kernel/kernel.h"

#include <charconv>

namespace mpegdown {

namespace {

constexpr const char *kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char *kRunValue = "mpegdown.exe";
constexpr DWORD kRunValueBytes = 270;

} // namespace

ConverterArguments ParseConverterArguments(const std::vector<std::string> &Args) {
  ConverterArguments Out;
  for (const std::string &A : Args) {
    if (A == "/hide") {
      Out.Hide = true;
      continue;
    }
    if (A.empty() || A[0] < '0' || A[0] > '9')
      continue;
    uint32_t Id = 0;
    // Parsing stops at the first non-digit, so "12abc" gives 12. 134217727 is the largest ID kept;
    // 134217728 and numbers too big for 32 bits are dropped.
    const auto [End, Error] = std::from_chars(A.data(), A.data() + A.size(), Id);
    (void)End;
    // Bit 27 and above would be read as an automatic request.
    if (Error == std::errc() && Id < 0x8000000)
      Out.Ids.push_back(Id);
  }
  return Out;
}

bool WriteLogonStart(const std::string &ModulePath) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The quotes keep a path with spaces together as one argument.
  const std::string Line = "\"" + ModulePath + "\" /hide";
  const LONG R = RegSetValueEx(Key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(Line.c_str()),
                               DWORD(Line.size() + 1));
  RegCloseKey(Key);
  return R == ERROR_SUCCESS;
}

bool DeleteLogonStart() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &Key) != ERROR_SUCCESS)
    return false;
  const LONG R = RegDeleteValue(Key, kRunValue);
  RegCloseKey(Key);
  return R == ERROR_SUCCESS;
}

bool LogonStartSet() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return false;
  // Zero-filled, so a value without data reads as empty text.
  char Text[kRunValueBytes] = {};
  DWORD Size = sizeof Text, Type = 0;
  const LONG R = RegQueryValueEx(Key, kRunValue, nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size);
  RegCloseKey(Key);
  return R == ERROR_SUCCESS && Type == REG_SZ && Text[0] != 0;
}

} // namespace mpegdown
