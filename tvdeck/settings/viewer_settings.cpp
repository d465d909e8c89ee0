/*
 * Moves the viewer's settings between a ViewerSettings and the values under ViewerKeyPath.
 * readSettings and writeSettings both go through UserKey, whose Created flag picks the path: a
 * fresh key is filled with defaults on reading and left empty on writing. Audio modes are
 * converted by region in both directions, so the stored numbers are not the modes the rest of the
 * viewer uses. The two play and display offsets and the machine value bypass UserKey and open the
 * key without creating it.
 */
#include "tvdeck/settings/viewer_settings.h"

#include "tvdeck/settings/audio_modes.h"

#include <cstring>
#include <optional>

namespace tvdeck {

namespace {

constexpr DWORD WindowPosBytes = 256;

// The per-user key, created when missing; Created tells which.
class UserKey {
public:
  // Opens the key if it exists and creates it otherwise. Disposition starts at 0, so after a
  // failure Created is false and Key is null; readSettings then takes its ordinary path and gets
  // defaults from the null checks in the read helpers.
  UserKey() {
    DWORD Disposition = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, ViewerKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key,
                       &Disposition) != ERROR_SUCCESS)
      Key = nullptr;
    Created = Disposition == REG_CREATED_NEW_KEY;
  }
  ~UserKey() {
    if (Key)
      RegCloseKey(Key);
  }
  // The destructor closes Key, so a copy would close the same handle twice.
  UserKey(const UserKey &) = delete;
  UserKey &operator=(const UserKey &) = delete;

  HKEY Key = nullptr;
  bool Created = false;
};

std::optional<DWORD> readDword(HKEY Key, const char *Name) {
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  // The size check goes with the type check: a value marked REG_DWORD but holding 2 bytes is
  // refused instead of being returned half filled.
  if (!Key || RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) != ERROR_SUCCESS ||
      Type != REG_DWORD || Size != sizeof Value)
    return std::nullopt;
  return Value;
}

std::optional<std::string> readString(HKEY Key, const char *Name, DWORD Max) {
  // One byte more than the call may fill. Registry text can be stored without its terminator; with
  // Max 256 the 257th byte stays zero and ends it.
  std::string Text(Max + 1, '\0');
  DWORD Type = 0, Size = Max;
  if (!Key || RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text.data()), &Size) !=
                  ERROR_SUCCESS ||
      (Type != REG_SZ && Type != REG_EXPAND_SZ))
    return std::nullopt;
  // Cuts at the first zero, which drops the padding writeWindowPos stores.
  Text.resize(std::strlen(Text.c_str()));
  return Text;
}

void writeDword(HKEY Key, const char *Name, DWORD Value) {
  RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
}

// "Window Pos" is kept as a 256-byte value, the text padded with zeros.
void writeWindowPos(HKEY Key, const std::string &Text) {
  char Padded[WindowPosBytes] = {};
  // Copies at most 255 characters, since strncpy adds no terminator when the text fills its limit;
  // the last byte stays zero from the initialiser.
  std::strncpy(Padded, Text.c_str(), sizeof Padded - 1);
  RegSetValueEx(Key, "Window Pos", 0, REG_SZ, reinterpret_cast<const BYTE *>(Padded), sizeof Padded);
}

} // namespace

void readSettings(ViewerSettings &Settings, int Region) {
  UserKey User;
  if (User.Created) {
    writeDword(User.Key, "Audio TV", 1);
    writeDword(User.Key, "Audio Capsule", 1);
    writeDword(User.Key, "Deck Information", 0);
    writeDword(User.Key, "Tape ID", 1);
    writeDword(User.Key, "Mouse Wheel", 1);
    writeWindowPos(User.Key, DefaultWindowPos);
    writeDword(User.Key, "Last Play OffSet", 0);
    Settings = ViewerSettings{};
    return;
  }
  const ViewerSettings Defaults;
  // A missing mode is replaced by the stored form 1 before conversion, so it follows the region
  // just as a stored 1 does.
  Settings.TVAudioMode = audioModeFromStored(readDword(User.Key, "Audio TV").value_or(1), Region);
  Settings.CapsuleAudioMode = audioModeFromStored(readDword(User.Key, "Audio Capsule").value_or(1), Region);
  Settings.PlaybackDeck = readDword(User.Key, "Deck Information").value_or(0) != 0;
  Settings.LastTapeID = readDword(User.Key, "Tape ID").value_or(Defaults.LastTapeID);
  Settings.MouseWheel = readDword(User.Key, "Mouse Wheel").value_or(Defaults.MouseWheel);
  Settings.WindowPos = readString(User.Key, "Window Pos", WindowPosBytes).value_or(Defaults.WindowPos);
  const std::optional<DWORD> Trace = readDword(User.Key, "Trace Enable");
  // The sense is inverted: 0 turns tracing on, while 1 or a missing value leaves it off.
  Settings.TraceEnabled = Trace && *Trace == 0;
  Settings.TraceFilePath = readString(User.Key, "TRACE FILE PATH", WindowPosBytes).value_or("");
}

void writeSettings(const ViewerSettings &Settings, int Region) {
  UserKey User;
  if (!User.Key || User.Created)
    return;
  writeDword(User.Key, "Audio TV", storedFromAudioMode(Settings.TVAudioMode, Region));
  writeDword(User.Key, "Audio Capsule", storedFromAudioMode(Settings.CapsuleAudioMode, Region));
  writeDword(User.Key, "Deck Information", Settings.PlaybackDeck ? 1 : 0);
  writeDword(User.Key, "Tape ID", Settings.LastTapeID);
  writeDword(User.Key, "Mouse Wheel", Settings.MouseWheel);
  writeWindowPos(User.Key, Settings.WindowPos);
  // Every save sets the offset back to 0, so a position from writeLastPlayOffset survives only if
  // it is written after this.
  writeDword(User.Key, "Last Play OffSet", 0);
}

void writeLastPlayOffset(DWORD Position) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, ViewerKeyPath, 0, KEY_ALL_ACCESS, &Key) != ERROR_SUCCESS)
    return;
  writeDword(Key, "Last Play OffSet", Position);
  RegCloseKey(Key);
}

DWORD readLastPlayOffset() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, ViewerKeyPath, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return 0;
  const DWORD Value = readDword(Key, "Last Play OffSet").value_or(0);
  RegCloseKey(Key);
  return Value;
}

DWORD readDisplayOffset() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, ViewerKeyPath, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return 0;
  const DWORD Value = readDword(Key, "Display OffSet").value_or(0);
  RegCloseKey(Key);
  return Value;
}

bool canChangeAspect(TraceWriter &Trace) {
  HKEY Key = nullptr;
  std::optional<DWORD> Value;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ViewerKeyPath, 0, KEY_READ, &Key) == ERROR_SUCCESS) {
    Value = readDword(Key, "CanChangeAspect");
    RegCloseKey(Key);
  }
  // A missing value is traced as 0 too, though the result then is false; the trace line alone does
  // not tell the two cases apart.
  Trace.trace("apCanChangeAspect(%lu)\n", static_cast<unsigned long>(Value.value_or(0)));
  return Value && *Value == 0;
}

} // namespace tvdeck
