/*
 * Loads the resource library once, reads its strings and fills in their conversions or time
 * fields. loadLibraryOnce finds the folder through the registry; resFormat and resTime pass the
 * result of resText on to formatText and formatTime. A missing library or string therefore ends as
 * an empty text, not as an error.
 */
#include "schedmgr/res_text.h"

#include "schedmgr/rec_time.h"

#include <cstdio>
#include <mutex>

namespace schedmgr {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";

// "RESOURCEPATH" names a file; the manager's library lies in its folder.
std::string folderOf(const std::string &Path) {
  const size_t Slash = Path.find_last_of("\\/");
  // The separator is kept, so the file name can be appended directly. A path without one gives an
  // empty folder, and the library is then loaded by its bare name.
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

HMODULE loadLibraryOnce() {
  static std::once_flag Once;
  static HMODULE Library = nullptr;
  // A failed attempt also counts as the one run: Library then stays null for the life of the
  // process.
  std::call_once(Once, [] {
    HKEY Key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
      return;
    // One byte longer than the size told to the registry, because a stored string need not end
    // with a zero.
    char Path[MAX_PATH + 1] = {};
    DWORD Size = MAX_PATH;
    const LONG Read = RegQueryValueEx(Key, "RESOURCEPATH", nullptr, nullptr, reinterpret_cast<BYTE *>(Path), &Size);
    RegCloseKey(Key);
    if (Read == ERROR_SUCCESS)
      Library = LoadLibrary((folderOf(Path) + "schedres.dll").c_str());
  });
  return Library;
}

} // namespace

HMODULE resLibrary() { return loadLibraryOnce(); }

std::string resText(UINT Id) {
  HMODULE From = loadLibraryOnce();
  if (!From)
    return {};
  const char *Text = nullptr;
  const int Length = LoadString(From, Id, reinterpret_cast<LPSTR>(&Text), 0);
  // The text is taken by its returned length, not up to a closing zero.
  return Length > 0 && Text ? std::string(Text, size_t(Length)) : std::string();
}

// At stays on the '%' while End runs ahead over the size prefix to the conversion letter. Only an
// accepted conversion advances Next and moves At to End: "%s(%d)" with "News" and 2 gives
// "News(2)".
std::string formatText(const std::string &Pattern, std::initializer_list<TextArg> Args) {
  std::string Out;
  auto Next = Args.begin();
  for (size_t At = 0; At < Pattern.size(); ++At) {
    if (Pattern[At] != '%') {
      Out += Pattern[At];
      continue;
    }
    size_t End = At + 1;
    if (End < Pattern.size() && Pattern[End] == '%') {
      Out += '%';
      At = End;
      continue;
    }
    if (Pattern.compare(End, 3, "I64") == 0)
      End += 3;
    while (End < Pattern.size() && Pattern[End] == 'l')
      ++End;
    const char Kind = End < Pattern.size() ? Pattern[End] : '\0';
    const bool Number = Kind == 'd' || Kind == 'u' || Kind == 'x' || Kind == 'X';
    const bool Text = Kind == 's';
    if ((!Number && !Text) || Next == Args.end() || (Number && !std::holds_alternative<int64_t>(*Next)) ||
        (Text && !std::holds_alternative<std::string>(*Next))) {
      // Only the '%' is copied here; the loop then copies the rest of the conversion as plain
      // text, and the value stays for a later conversion that fits it.
      Out += Pattern[At];
      continue;
    }
    if (Text) {
      Out += std::get<std::string>(*Next);
    } else {
      const int64_t Value = std::get<int64_t>(*Next);
      // The longest result is 20 characters, a 64-bit number in decimal, plus the closing zero.
      char Field[32];
      if (Kind == 'd')
        std::snprintf(Field, sizeof(Field), "%lld", static_cast<long long>(Value));
      else
        std::snprintf(Field, sizeof(Field), Kind == 'u' ? "%llu" : Kind == 'x' ? "%llx" : "%llX",
                      static_cast<unsigned long long>(Value));
      Out += Field;
    }
    ++Next;
    At = End;
  }
  return Out;
}

std::string resFormat(UINT Id, std::initializer_list<TextArg> Args) { return formatText(resText(Id), Args); }

std::string resTime(UINT Id, int64_t Seconds) { return formatTime(resText(Id), Seconds); }

} // namespace schedmgr
