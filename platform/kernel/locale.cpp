/*
 * Answers the default language and the paths of special folders. The language comes from a file in
 * the machine root when that holds a usable value, otherwise from the host's locale variables; the
 * file is read on each query, so a new setting shows at the next call. Folder paths are fixed
 * drive paths, created on request.
 */
#include "platform/kernel/locale.h"

#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

static LANGID langIdFromLocaleName(const char *Name) {
  // "ja_JP.UTF-8" gives 0x0411; a null name, when no variable is set, gives 0x0409.
  if (Name && std::strncmp(Name, "ja", 2) == 0)
    return MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
  return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
}

static const char *hostLocaleName() {
  // The order in which the C library itself picks the messages locale.
  for (const char *Var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *Value = std::getenv(Var);
    if (Value && *Value)
      return Value;
  }
  return nullptr;
}

static std::string languageFile() { return tavisk::kernel::machineRoot() + "/language"; }

namespace tavisk::kernel {

WORD machineLanguage() {
  std::ifstream In(languageFile());
  std::string Text;
  if (!(In >> Text))
    return 0;
  const unsigned long Value = std::strtoul(Text.c_str(), nullptr, 0);
  // Text that is no number also reads as 0, and a larger value such as 0x10411 is refused rather
  // than cut down to 0x0411.
  return Value <= 0xFFFF ? WORD(Value) : 0;
}

bool setMachineLanguage(WORD Language) {
  const std::string Path = languageFile();
  // A failed remove still counts as success when no setting is in force, as when the file never
  // existed.
  if (Language == 0)
    return std::remove(Path.c_str()) == 0 || machineLanguage() == 0;
  // Written aside and renamed, so a process reading it meanwhile sees the
  // old setting or the new one, never half a file.
  const std::string Temporary = Path + ".new";
  {
    std::ofstream Out(Temporary, std::ios::trunc);
    char Text[16];
    std::snprintf(Text, sizeof Text, "0x%04X\n", unsigned(Language));
    // Flushing here brings a write error to light before the rename replaces the old setting.
    if (!(Out << Text) || !Out.flush())
      return false;
  }
  return std::rename(Temporary.c_str(), Path.c_str()) == 0;
}

} // namespace tavisk::kernel

LANGID GetSystemDefaultLangID(void) {
  if (const WORD Fixed = tavisk::kernel::machineLanguage())
    return Fixed;
  return langIdFromLocaleName(hostLocaleName());
}

LANGID GetUserDefaultLangID(void) { return GetSystemDefaultLangID(); }

static const char *folderPath(int Folder) {
  switch (Folder) {
  case CSIDL_PERSONAL:
    return "C:\\Users\\User\\Documents";
  case CSIDL_APPDATA:
    return "C:\\Users\\User\\AppData\\Roaming";
  case CSIDL_LOCAL_APPDATA:
    return "C:\\Users\\User\\AppData\\Local";
  case CSIDL_COMMON_APPDATA:
    return "C:\\ProgramData";
  default:
    return nullptr;
  }
}

// Makes every missing folder along Path.
static bool createFolders(const std::string &Path) {
  // The search starts past the drive's root: C:\Users\User\Documents makes C:\Users, then
  // C:\Users\User. A failure is ignored, as the folder may exist already; the last folder decides
  // the result.
  for (size_t Pos = Path.find('\\', 3); Pos != std::string::npos; Pos = Path.find('\\', Pos + 1))
    CreateDirectory(Path.substr(0, Pos).c_str(), nullptr);
  if (CreateDirectory(Path.c_str(), nullptr))
    return true;
  DWORD Attributes = GetFileAttributes(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HRESULT SHGetFolderPath(HWND, int Folder, HANDLE, DWORD, LPSTR Path) {
  if (!Path)
    return E_INVALIDARG;
  Path[0] = '\0';
  // The flag is masked off, so 0x8005 finds the same folder as 0x0005.
  const char *Suite = folderPath(Folder & ~CSIDL_FLAG_CREATE);
  if (!Suite)
    return E_INVALIDARG;
  if ((Folder & CSIDL_FLAG_CREATE) && !createFolders(Suite))
    return E_FAIL;
  std::strcpy(Path, Suite);
  return S_OK;
}
