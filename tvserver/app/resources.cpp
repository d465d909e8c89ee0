// The resource library and the texts it holds.
#include "tvserver/app/app_state.h"
#include "tvserver/app/registry_value.h"
#include "tvserver/res/resource_ids.h"

#include <mutex>

namespace tvserver {

namespace {

std::mutex LibraryLock;
HMODULE Library = nullptr;
// Set by the first attempt even if it fails, so a missing library is not searched for at each
// text; freeResourceLibrary clears it and allows a new attempt.
bool LibraryTried = false;

// "RESOURCEPATH" names a file; the server's library lies in its folder.
std::string folderOf(const std::string &Path) {
  // "D:\app\x.dll" gives "D:\app\", "D:x.dll" gives "D:", and a bare "x.dll" gives an empty
  // folder, which leaves the library to LoadLibrary's search order.
  size_t Slash = Path.find_last_of("\\/");
  if (Slash != std::string::npos)
    return Path.substr(0, Slash + 1);
  if (Path.size() >= 2 && Path[1] == ':')
    return Path.substr(0, 2);
  return {};
}

HMODULE loadOnce() {
  std::lock_guard<std::mutex> Hold(LibraryLock);
  if (!LibraryTried) {
    LibraryTried = true;
    if (auto Path = readRegText(HKEY_LOCAL_MACHINE, SuiteKey, "RESOURCEPATH", 279)) {
      Library = LoadLibrary((folderOf(*Path) + "tvserverres.dll").c_str());
    }
  }
  return Library;
}

} // namespace

HMODULE resourceLibrary() { return loadOnce(); }

// Handles handed out by resourceLibrary are invalid after this, so no dialog or text lookup may
// still be using one.
void freeResourceLibrary() {
  std::lock_guard<std::mutex> Hold(LibraryLock);
  if (Library)
    FreeLibrary(Library);
  Library = nullptr;
  LibraryTried = false;
}

std::string resourceText(UINT Id) {
  HMODULE From = resourceLibrary();
  if (!From)
    return {};
  const char *Text = nullptr;
  int Length = LoadString(From, Id, reinterpret_cast<LPSTR>(&Text), 0);
  return Length > 0 && Text ? std::string(Text, size_t(Length)) : std::string();
}

std::string applicationName() {
  std::string Name = resourceText(ids::Title);
  return Name.empty() ? "tvserver" : Name;
}

} // namespace tvserver
