// The server's settings: the password, the address lists, the client
// time-out and the profile values.
#include "common/secret_digest.h"
#include "tvserver/app/address_list.h"
#include "tvserver/app/app_state.h"
#include "tvserver/app/registry_value.h"
#include "tvserver/res/resource_ids.h"

#include <atomic>
#include <cstdlib>

namespace tvserver {

namespace {

// A plain password stored before passwords were kept as keys is still read;
// a longer plain value never was a password the server accepted.
constexpr size_t PlainPasswordLimit = 31;

// The key depends on the title in the resource library; without that library it ends in
// "\tvserver\Settings".
std::string profileKey() {
  return std::string(SuiteKey) + "\\" + applicationName() + "\\Settings";
}

std::vector<std::string> readAddressList(const char *Name) {
  auto Value = readRegText(HKEY_LOCAL_MACHINE, programMachineKey(), Name);
  return Value ? splitAddressList(*Value) : std::vector<std::string>();
}

void showStoreFailure() {
  MessageBox(mainWindow(), resourceText(ids::PasswordNotStored).c_str(),
             applicationName().c_str(), MB_OK | MB_ICONWARNING);
}

} // namespace

std::string programMachineKey() {
  std::string Name = resourceText(ids::ProgramKeyName);
  return std::string(SuiteKey) + "\\" + (Name.empty() ? "tvserver" : Name);
}

UINT serverPort() {
  const char *Given = std::getenv("TAVISK_SERVER_PORT");
  // atoi gives 0 for text that is not a number, which the range test below rejects just as it does
  // 70000.
  int Port = Given ? std::atoi(Given) : 0;
  return Port > 0 && Port < 65536 ? UINT(Port) : 3862;
}

std::string readServerKey() {
  auto Stored = readRegText(HKEY_LOCAL_MACHINE, programMachineKey(), "PassWord");
  if (!Stored || Stored->empty())
    return {};
  // Tested before the length, so the limit of 31 applies to plain values only. A plain value stays
  // in the registry as it is until writePassword replaces it.
  if (tavisk::isServerKey(*Stored))
    return *Stored;
  if (Stored->size() > PlainPasswordLimit)
    return {};
  return tavisk::deriveServerKey(*Stored);
}

bool writePassword(std::string_view Password) {
  // Must be read before the store below, or the comparison that decides on the restart would see
  // the new key on both sides.
  const std::string Old = readServerKey();
  // An empty password is stored as an empty text, not hashed, and readServerKey reads that as no
  // password.
  const std::string New = Password.empty() ? std::string() : tavisk::deriveServerKey(Password);
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, programMachineKey().c_str(), 0, nullptr,
                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Key,
                     nullptr) != ERROR_SUCCESS) {
    showStoreFailure();
    return false;
  }
  LONG Stored = RegSetValueEx(Key, "PassWord", 0, REG_SZ,
                              reinterpret_cast<const BYTE *>(New.c_str()), DWORD(New.size() + 1));
  RegCloseKey(Key);
  if (Stored != ERROR_SUCCESS) {
    showStoreFailure();
    return false;
  }
  // A new password takes effect through a restart: the listener's address
  // and every logged-in connection depend on it.
  if (New != Old) {
    // The flag goes up before WM_CLOSE is posted, so it is set when the main window handles the
    // message. PostMessage does not wait, which lets the caller finish its own work first; with no
    // main window only the flag is set.
    setRestartFlag();
    if (HWND Main = mainWindow())
      PostMessage(Main, WM_CLOSE, 0, 0);
  }
  return true;
}

std::vector<std::string> readAllowList() { return readAddressList("AllowAddress"); }
std::vector<std::string> readDenyList() { return readAddressList("DenyAddress"); }

// Both lists are read from the registry for each peer, so an edited list applies to the next check
// without a restart.
bool addressAdmitted(const std::string &DottedPeer) {
  return admittedBy(readAllowList(), readDenyList(), DottedPeer);
}

DWORD clientTimeoutSeconds() {
  // 0 means nothing kept yet. Atomic because connection threads call this; two of them may both
  // read the registry at first, which does no harm. The default of 60 is not kept, so a value
  // added later is still picked up, whereas a non-zero one holds until the process ends.
  static std::atomic<DWORD> Kept{0};
  if (DWORD Seconds = Kept)
    return Seconds;
  auto Value = readRegDword(HKEY_LOCAL_MACHINE, programMachineKey(), "CClientTO");
  if (!Value || *Value == 0)
    return 60;
  Kept = *Value;
  return *Value;
}

int profileSetting(const char *Name, int Default) {
  auto Value = readRegDword(HKEY_CURRENT_USER, profileKey(), Name);
  // The unsigned number is taken as an int, so a -1 written by writeProfileSetting, stored as
  // 0xFFFFFFFF, comes back as -1.
  return Value ? int(*Value) : Default;
}

bool writeProfileSetting(const char *Name, int Value) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, profileKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_SET_VALUE, nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD Number = DWORD(Value);
  LONG Stored = RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Number),
                              sizeof Number);
  RegCloseKey(Key);
  return Stored == ERROR_SUCCESS;
}

} // namespace tvserver
