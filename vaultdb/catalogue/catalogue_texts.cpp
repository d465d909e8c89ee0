#include "vaultdb/catalogue/catalogue_texts.h"

#include "vaultdb/core/platform.h"
#include "vaultdb/kavo_codes.h"

#include <cstring>
#include <mutex>

namespace vaultdb {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";

std::mutex LibraryLock;
HMODULE Library = nullptr; // guarded by LibraryLock

std::string resourcePath() { return machineFirstSetting("RESOURCEPATH"); }

// The resource library, loaded at the first call that finds it. A failed load
// is not remembered: the set-up may name the library later in the process.
HMODULE resourceLibrary() {
  std::lock_guard<std::mutex> Hold(LibraryLock);
  if (!Library) {
    std::string Path = resourcePath();
    if (!Path.empty())
      Library = LoadLibrary(Path.c_str());
  }
  return Library;
}

} // namespace

std::string machineFirstSetting(const char *Name) {
  for (HKEY Root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY Key = nullptr;
    if (RegOpenKeyEx(Root, SuiteKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
      continue;
    char Path[MAX_PATH] = {};
    DWORD Size = sizeof Path;
    DWORD Type = 0;
    LONG Result = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Path), &Size);
    RegCloseKey(Key);
    if (Result != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ))
      continue;
    std::string Text(Path, strnlen(Path, Size));
    if (!Text.empty())
      return Text;
  }
  return {};
}

DWORD catalogueText(CatalogueText Id, std::string &Text) {
  Text.clear();
  HMODULE Module = resourceLibrary();
  if (!Module)
    return KAVO_E_RESOURCE_LIBRARY;
  // BufferMax 0 hands out the text in place; the library is never unloaded.
  const char *InPlace = nullptr;
  int Length = LoadString(Module, Id, reinterpret_cast<LPSTR>(&InPlace), 0);
  if (Length <= 0 || !InPlace)
    return KAVO_E_RESOURCE_LIBRARY;
  Text.assign(InPlace, size_t(Length));
  return KAVO_OK;
}

void resetCatalogueTextsForTests() {
  std::lock_guard<std::mutex> Hold(LibraryLock);
  Library = nullptr;
}

} // namespace vaultdb
