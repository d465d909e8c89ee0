/*
 * Builds a small script function that hands a jump text to pages of one host, and stores it in a
 * file and in the registry. LoadGuideSettings reads the area, the script path and the host that
 * WriteGuideScript puts to use, so it has to run first. WriteGuideScript notes separately whether
 * the file and the registry copy were stored, and RemoveGuideScript goes by those two notes.
 */
#include "capgraph/guide_script.h"

#include "capgraph/guide_defaults.h"
#include "capgraph/reg_key.h"
#include "platform/kernel/kernel.h"

#include <cstdio>
#include <vector>

namespace capgraph {

namespace {

constexpr const char *AreaSetupKey = "Software\\Corvane Corporation\\Tavisk\\AreaSetup";
constexpr const char *DefaultScriptPath = "D:\\Vidmora\\VAULTDB\\Gdxguide.js";
constexpr DWORD MaxStored = 260;

void appendEscape(std::string *Out, unsigned Code) {
  // Backslash, u and four hex digits take six characters and a zero, so eight are enough for the
  // codes passed here, at most 0x2029.
  char Text[8];
  std::snprintf(Text, sizeof Text, "\\u%04X", Code);
  *Out += Text;
}

// "%Y:%m:%d:%H:%M:%S" of the local time of T.
std::string localTimeText(std::time_t T) {
  FILETIME Utc{}, Local{};
  // Turns seconds since 1970 into the 100 ns ticks since 1601 that FILETIME counts. T = 0 gives
  // 116444736000000000, which is 1970-01-01 00:00:00 UTC.
  uint64_t Ticks = uint64_t(int64_t(T) * 10000000LL + 116444736000000000LL);
  Utc.dwLowDateTime = DWORD(Ticks);
  Utc.dwHighDateTime = DWORD(Ticks >> 32);
  SYSTEMTIME S{};
  if (!FileTimeToLocalFileTime(&Utc, &Local) || !FileTimeToSystemTime(&Local, &S))
    return {};
  char Text[48];
  std::snprintf(Text, sizeof Text, "%04d:%02d:%02d:%02d:%02d:%02d", S.wYear, S.wMonth, S.wDay, S.wHour, S.wMinute,
                S.wSecond);
  return Text;
}

} // namespace

std::string escapeScriptText(const std::string &Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    unsigned char C = static_cast<unsigned char>(Text[I]);
    if (C == ':') {
      Out += ' ';
    } else if (C < 0x20 || C == 0x7F || C == '\\' || C == '"' || C == '\'' || C == '<') {
      appendEscape(&Out, C);
    } else if (C == 0xE2 && I + 2 < Text.size() && static_cast<unsigned char>(Text[I + 1]) == 0x80 &&
               (static_cast<unsigned char>(Text[I + 2]) == 0xA8 || static_cast<unsigned char>(Text[I + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line in older script engines.
      appendEscape(&Out, 0x2000u + static_cast<unsigned char>(Text[I + 2]) - 0x80u);
      // The three bytes E2 80 A8 gave 0x2000 + 0xA8 - 0x80 = 0x2028. This moves to the last of
      // them and the loop's own step goes past it.
      I += 2;
    } else {
      Out += char(C);
    }
  }
  return Out;
}

std::string guideJumpData(const std::string &Prefecture, const std::string &Area, uint16_t Channel,
                          const std::string &Caption, std::time_t Time) {
  // Channel 0 leaves the field empty, while 7 becomes "007". Five digits, the most a uint16_t
  // needs, still fit.
  char Number[8] = "";
  if (Channel != 0)
    std::snprintf(Number, sizeof Number, "%03d", int(Channel));
  // The time is added unescaped, so the colons between its parts survive; it is empty if the
  // conversion failed.
  return "@TZJ:1:" + escapeScriptText(Prefecture) + ":" + escapeScriptText(Area) + ":" + Number + ":" +
         escapeScriptText(Caption) + ":" + localTimeText(Time) + ":JZT@";
}

// JumpData goes in as it is and must already be escaped, as guideJumpData does; only Host is
// escaped here.
std::string guideScriptText(const std::string &Host, const std::string &JumpData) {
  return "function getJumpData() {\r\nreturn (location.hostname == \"" + escapeScriptText(Host) + "\") ?\r\n\"" +
         JumpData + "\" : null;\r\n}";
}

// The key's presence alone decides; no value in it is read.
bool CGuideJumpScript::IsGuideScriptEnabled() {
  RegKey Key;
  return Key.Open(HKEY_LOCAL_MACHINE, GuideKey);
}

void CGuideJumpScript::LoadGuideSettings() {
  RegKey Area;
  Prefecture.clear();
  this->Area.clear();
  if (Area.Open(HKEY_LOCAL_MACHINE, AreaSetupKey)) {
    Area.QueryString("Pref", &Prefecture);
    Area.QueryString("Area", &this->Area);
  }
  // Set before the key is opened, so the early return leaves a usable path and an empty host.
  ScriptPath = DefaultScriptPath;
  Host.clear();
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, GuideKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return;
  // One zeroed byte more than the size offered to the query, so a value stored without its final
  // zero still ends.
  char Path[MaxStored + 1] = {};
  DWORD Type = 0, Size = MaxStored;
  if (RegQueryValueEx(Key, "GdxguideFile", nullptr, &Type, reinterpret_cast<BYTE *>(Path), &Size) == ERROR_SUCCESS &&
      Type == REG_SZ && Path[0])
    ScriptPath = Path;
  // The stored host: each byte, its terminating zero included, combined
  // with the key byte.
  BYTE Stored[MaxStored] = {};
  // The previous query overwrote Size with the length of its own value.
  Size = MaxStored;
  if (RegQueryValueEx(Key, "GdxguideHost", nullptr, &Type, Stored, &Size) == ERROR_SUCCESS) {
    for (DWORD I = 0; I < Size; ++I) {
      // A stored 0x3D gives 0x3D ^ 0x5A = 0x67, the letter g; a stored 0x5A gives 0 and ends the
      // host.
      char C = char(Stored[I] ^ GuideHostKey);
      if (C == 0)
        break;
      Host += C;
    }
  }
  RegCloseKey(Key);
}

int CGuideJumpScript::WriteGuideScript(uint16_t Channel, const std::string &Caption, std::time_t Time) {
  std::string Script = guideScriptText(Host.empty() ? DefaultGuideHost : Host,
                                       guideJumpData(Prefecture, Area, Channel, Caption, Time));
  // Written beside and renamed over, so that a reader never sees half a script.
  std::string Temporary = ScriptPath + ".new";
  HANDLE File = CreateFile(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (File != INVALID_HANDLE_VALUE) {
    DWORD Written = 0;
    // A short write counts as a failure, so a cut-off script is not moved into place.
    bool Whole = WriteFile(File, Script.data(), DWORD(Script.size()), &Written, nullptr) && Written == Script.size();
    CloseHandle(File);
    // If this fails the flag keeps its value, because a script from an earlier call may still be
    // in place and need removing. The registry copy below is attempted either way.
    if (Whole && MoveFileEx(Temporary.c_str(), ScriptPath.c_str(), MOVEFILE_REPLACE_EXISTING))
      FileWritten = true;
    else
      DeleteFile(Temporary.c_str());
  }
  RegKey Key;
  if (Key.Create(HKEY_LOCAL_MACHINE, GuideKey) && Key.SetString("GdxguideScript", Script))
    RegistryWritten = true;
  return 1;
}

void CGuideJumpScript::RemoveGuideScript() {
  if (FileWritten) {
    DeleteFile(ScriptPath.c_str());
    FileWritten = false;
  }
  if (RegistryWritten) {
    RegKey Key;
    // The flag drops only once the value has been emptied, so a later call tries again after a
    // failure.
    if (Key.Create(HKEY_LOCAL_MACHINE, GuideKey) && Key.SetString("GdxguideScript", ""))
      RegistryWritten = false;
  }
}

} // namespace capgraph
