/*
 * Reads and writes the selector's registry values, opening the key anew on each call, so a changed
 * value is seen at the next read. Reads go through OpenKey, which closes its key when it goes out
 * of scope and turns any failure into 0 or an empty text. Callers therefore cannot tell a missing
 * value from a stored 0.
 */
#include "tvdeck/channels/selector_registry.h"

#include <algorithm>
#include <cstring>

namespace tvdeck {

namespace {

const char *const ViewerKey = "Software\\Corvane Corporation\\Tavisk\\Vidmora Video Recorder";
const char *const AreaSetupKey = "Software\\Corvane Corporation\\Tavisk\\AreaSetup";
const char *const CapgraphKey = "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH";
// The input table's captions are read into a buffer of this many bytes.
constexpr DWORD CaptionBytes = 256;
// The inputs the table lists before the external ones.
constexpr DWORD TunerInputs = 2;
// A capture card has a handful of inputs; a table claiming more is read no
// further than this.
constexpr DWORD MostInputs = 64;

class OpenKey {
public:
  // A key that cannot be opened leaves Key null, which both readers check before querying.
  OpenKey(HKEY Root, const std::string &Path) {
    if (RegOpenKeyEx(Root, Path.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
      Key = nullptr;
  }
  ~OpenKey() {
    if (Key)
      RegCloseKey(Key);
  }
  OpenKey(const OpenKey &) = delete;
  OpenKey &operator=(const OpenKey &) = delete;

  // Type and size must both match, so a REG_SZ "1" reads as 0.
  DWORD dword(const char *Name) const {
    DWORD Type = 0, Value = 0, Size = sizeof Value;
    if (!Key || RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) != ERROR_SUCCESS ||
        Type != REG_DWORD || Size != sizeof Value)
      return 0;
    return Value;
  }
  // One byte is held back so the zeroed buffer stays terminated even if the stored text is not. A
  // value that does not fit makes the query fail and reads as empty. REG_EXPAND_SZ text comes back
  // with its variables unexpanded.
  std::string text(const char *Name) const {
    char Buffer[CaptionBytes] = {};
    DWORD Type = 0, Size = sizeof Buffer - 1;
    if (!Key || RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Buffer), &Size) != ERROR_SUCCESS ||
        (Type != REG_SZ && Type != REG_EXPAND_SZ))
      return "";
    return std::string(Buffer, strnlen(Buffer, Size));
  }

private:
  HKEY Key = nullptr;
};

} // namespace

DWORD readExternalFlag() { return OpenKey(HKEY_CURRENT_USER, ViewerKey).dword("IsExt"); }

void writeExternalFlag(DWORD Flag) {
  HKEY Key = nullptr;
  // Creates the key if it does not exist yet. A failure is not reported, and the stored flag then
  // stays as it was.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, ViewerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueEx(Key, "IsExt", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Flag), sizeof Flag);
  RegCloseKey(Key);
}

DWORD readAreaBand() { return OpenKey(HKEY_LOCAL_MACHINE, AreaSetupKey).dword("Band"); }

// A count of 0 to 2 gives an empty list, and a huge one is cut to 64, which yields inputs 2 to 63.
std::vector<InputTableEntry> readListedInputs() {
  const DWORD Count = std::min(OpenKey(HKEY_LOCAL_MACHINE, CapgraphKey).dword("Input Num"), MostInputs);
  std::vector<InputTableEntry> Inputs;
  for (DWORD N = TunerInputs; N < Count; ++N) {
    const OpenKey Input(HKEY_LOCAL_MACHINE, std::string(CapgraphKey) + "\\Input" + std::to_string(N));
    // An input whose key is missing still gets an entry, with an empty caption and zeros, so list
    // position plus 2 remains the input's number.
    Inputs.push_back({Input.text("Application Disp"), Input.dword("Channel"), Input.dword("BAND")});
  }
  return Inputs;
}

} // namespace tvdeck
