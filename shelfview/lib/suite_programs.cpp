/*
 * Reads the suite's settings from the registry and starts its programs. Each reader opens its key
 * through ReadKey for one call only, so a changed value is seen at the next call. StartProgram
 * looks up a path with ReadSuiteValue and passes it to StartProgramAt; LoadPlugIns gives the
 * subkey names that GetPlugIn takes.
 */
#include "shelfview/lib/suite_programs.h"

#include <algorithm>
#include <iterator>
#include <strings.h>

namespace shelfview {

namespace {

struct SuiteValue {
  const char *SubKey; // under "software"
  const char *Name;
};

// An entry's position is the Index that callers pass to ReadSuiteValue and StartProgram, so a new
// entry belongs at the end.
constexpr SuiteValue SuiteValues[] = {
    {"Corvane Corporation\\Tavisk", "schedwizpath"},
    {"Corvane Corporation\\Tavisk", "zqrpath"},
    {"Corvane Corporation\\Tavisk", "shelfviewpath"},
    {"Corvane Corporation\\Tavisk", "rostrelpath"},
    {"Corvane Corporation\\Tavisk", "qozpath"},
    {"Corvane Corporation\\Tavisk", "helppath"},
    {"Corvane Corporation\\Tavisk\\AreaSetup", "ApplicationName"},
    {"Corvane Corporation\\Tavisk", "ChannelDB"},
    {"Corvane Corporation\\Tavisk", "NimbelPlayer"},
    {"Corvane Corporation\\Tavisk\\Transcoder", "GOPLimit"},
};

// A key open for reading, closed on every path.
class ReadKey {
public:
  ReadKey(HKEY Root, const std::string &SubKey) {
    if (RegOpenKeyEx(Root, SubKey.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
      Key = nullptr;
  }
  ~ReadKey() {
    if (Key)
      RegCloseKey(Key);
  }
  ReadKey(const ReadKey &) = delete;
  ReadKey &operator=(const ReadKey &) = delete;
  explicit operator bool() const { return Key != nullptr; }
  HKEY get() const { return Key; }

  // A text value of any length; false when it cannot be read.
  bool text(const char *Name, std::string &Out, DWORD First = 260) const {
    std::string Buffer(First, '\0');
    DWORD Type = 0, Size = First;
    LONG Result = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Buffer.data()), &Size);
    // Size now holds the length the value needs, so a second read is enough unless the value grows
    // in between, which makes this return false.
    if (Result == ERROR_MORE_DATA) {
      Buffer.assign(Size, '\0');
      Result = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Buffer.data()), &Size);
    }
    if (Result != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ))
      return false;
    // Size counts the terminating null if one is stored, but the registry does not guarantee one.
    // Cutting to Size and copying through c_str() handles both: "abc" comes out as three
    // characters from 3 or 4 bytes.
    Buffer.resize(std::min<size_t>(Size, Buffer.size()));
    Out = Buffer.c_str();
    return true;
  }
  bool dword(const char *Name, DWORD &Out) const {
    DWORD Type = 0, Size = sizeof Out, Value = 0;
    if (RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) != ERROR_SUCCESS ||
        Type != REG_DWORD)
      return false;
    Out = Value;
    return true;
  }

private:
  HKEY Key = nullptr;
};

std::string plugInsKey() { return std::string(SuiteKeyPath) + "\\PlugIns"; }

} // namespace

bool ReadSuiteValue(int Index, std::string &Value) {
  if (Index < 0 || Index >= int(std::size(SuiteValues)))
    return false;
  ReadKey Software(HKEY_LOCAL_MACHINE, "software");
  if (!Software)
    return false;
  ReadKey Key(Software.get(), SuiteValues[Index].SubKey);
  return Key && Key.text(SuiteValues[Index].Name, Value);
}

bool StartProgramAt(const std::string &Path, const std::string &Arguments, bool Wait) {
  if (Path.empty())
    return false;
  // The path is quoted so that one with blanks stays a single argument; without arguments, the
  // blank after the closing quote is cut again.
  std::string Line = "\"" + Path + "\" " + Arguments;
  while (!Line.empty() && Line.back() == ' ')
    Line.pop_back();
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  // Path is given as the program itself, so none is searched for by the command line.
  // CreateProcess may write to the command line, hence the modifiable Line.
  if (!CreateProcess(Path.c_str(), Line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                     &Startup, &Process))
    return false;
  CloseHandle(Process.hThread);
  if (Wait)
    WaitForSingleObject(Process.hProcess, INFINITE);
  CloseHandle(Process.hProcess);
  return true;
}

bool StartProgram(int Index, const std::string &Arguments, bool Wait) {
  std::string Path;
  return ReadSuiteValue(Index, Path) && StartProgramAt(Path, Arguments, Wait);
}

PlugIns LoadPlugIns() {
  PlugIns Found;
  ReadKey Key(HKEY_LOCAL_MACHINE, plugInsKey());
  if (!Key)
    return Found;
  for (DWORD I = 0;; ++I) {
    char Name[257] = "";
    // RegEnumKeyEx replaces Size with the length of the name, so it must be reset for each subkey.
    DWORD Size = sizeof Name;
    if (RegEnumKeyEx(Key.get(), I, Name, &Size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    Found.Names.emplace_back(Name);
    const int Index = int(Found.Names.size()) - 1;
    // "wvk" wins over an earlier "Burnway"; "Burnway" only takes an empty place.
    if (strcasecmp(Name, "wvk") == 0 || (Found.DvdPlugIn == -1 && strcasecmp(Name, "Burnway") == 0))
      Found.DvdPlugIn = Index;
  }
  return Found;
}

bool GetPlugIn(const std::string &SubKey, std::string &Name, std::string &Path, std::string &Option) {
  ReadKey Key(HKEY_LOCAL_MACHINE, plugInsKey() + "\\" + SubKey);
  // Both are read into locals first, so a missing path leaves Name unchanged too. The sizes passed
  // to text() are first guesses, not limits.
  std::string ReadName, ReadPath;
  if (!Key || !Key.text("", ReadName, 256) || !Key.text("path", ReadPath, 261))
    return false;
  Name = ReadName;
  Path = ReadPath;
  if (!Key.text("option", Option, 128))
    Option.clear();
  return true;
}

DWORD explorerHelpTopic(DWORD_PTR Data, UINT Command) {
  constexpr UINT ContextCommand = 0x0001;
  constexpr DWORD MainFrameResource = 128;
  if (Command != ContextCommand)
    return 1000;
  // The high half is dropped: 0x20080 gives 0x80, which is 128 and so topic 1001, while 0x20081
  // gives topic 129.
  const DWORD Topic = DWORD(Data & 0xFFFF);
  return Topic == MainFrameResource ? 1001 : Topic;
}

bool IsExtMediaDisabled() {
  ReadKey Key(HKEY_LOCAL_MACHINE, std::string(SuiteKeyPath) + "\\" + ExplorerKeyName);
  if (!Key)
    return true;
  DWORD Value = 0;
  // Tested first, so it wins when both values are set. A value that is missing or not a REG_DWORD
  // counts as not set.
  if (Key.dword("DisableExtMedia", Value) && Value != 0)
    return true;
  Value = 0;
  if (Key.dword("EnableExtMedia", Value) && Value != 0)
    return false;
  return true;
}

} // namespace shelfview
