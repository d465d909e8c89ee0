/*
 * Registers a synthetic TV card and its stations purely through registry entries. Device entries
 * are rewritten on every run, while card settings are written only where no value exists, so
 * changed settings survive. Stations are all or nothing: once one subkey exists under the stations
 * key, no more are added. installTvCardComponent calls installTvCard first, then installStations
 * with the region from the model file.
 */
#include "tools/setup/tvcard_install.h"

#include "platform/dshow/tvcard/card.h"
#include "platform/dshow/tvcard/channel_plans.h"

#include <string>

namespace tavisk::setup {

namespace {

using namespace tavisk::tvcard;

// One device: the enumerator category it is listed under, the class that implements it, and its
// display name. The capture component's key repeats these names for card 0, so change both
// together.
struct DeviceRow {
  const GUID *Category;
  const GUID *Clsid;
  const char *FriendlyName;
};

// The audio capture device carries the sound card mixer's device name.
const DeviceRow Devices[] = {
    {&AM_KSCATEGORY_TVTUNER, &CLSID_TaviskTVTuner, "Tavisk Analog TV Tuner"},
    {&AM_KSCATEGORY_TVAUDIO, &CLSID_TaviskTVAudio, "Tavisk Analog TV Audio"},
    {&AM_KSCATEGORY_CROSSBAR, &CLSID_TaviskCrossbar, "Tavisk Analog Crossbar"},
    {&CLSID_VideoInputDeviceCategory, &CLSID_TaviskVideoCapture, "Tavisk Analog Capture"},
    {&CLSID_AudioInputDeviceCategory, &CLSID_TaviskAudioCapture, "Tavisk Capture Audio"},
};

std::string braced(const GUID &Guid) {
  // A braced GUID takes 38 characters plus the terminating null, so 40 is enough.
  char Text[40];
  StringFromGUID2(Guid, Text, sizeof Text);
  return Text;
}

// A key that cannot be opened counts as a missing value, so the first run writes the defaults. The
// query passes no buffer because only existence matters, not type or content.
bool valueMissing(const std::string &Key, const char *Name) {
  HKEY Handle = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS)
    return true;
  bool Missing = RegQueryValueEx(Handle, Name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
  RegCloseKey(Handle);
  return Missing;
}

bool keepOrSetDword(const std::string &Key, const char *Name, DWORD Value, std::string *Error) {
  return !valueMissing(Key, Name) || setRegDword(HKEY_LOCAL_MACHINE, Key, Name, Value, Error);
}

bool keepOrSetString(const std::string &Key, const char *Name, const std::string &Value, std::string *Error) {
  return !valueMissing(Key, Name) || setRegString(HKEY_LOCAL_MACHINE, Key, Name, Value, Error);
}

bool anyStation() {
  HKEY Handle = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, StationsKey, 0, KEY_READ, &Handle) != ERROR_SUCCESS)
    return false;
  // Stays 0 if the query fails, which then reads as no stations.
  DWORD Keys = 0;
  RegQueryInfoKey(Handle, nullptr, nullptr, nullptr, &Keys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  RegCloseKey(Handle);
  return Keys > 0;
}

} // namespace

bool installTvCard(int Card, std::string *Error) {
  for (const DeviceRow &Row : Devices) {
    // Card 0 is known by its class alone; further cards add their number.
    std::string Instance = braced(*Row.Clsid) + (Card ? "#" + std::to_string(Card) : "");
    // Card 0 ends in the bare class id, card 1 in the class id plus "#1", so several cards can
    // share a category without overwriting each other.
    std::string Key = "CLSID\\" + braced(*Row.Category) + "\\Instance\\" + Instance;
    std::string Name = Row.FriendlyName + (Card ? " " + std::to_string(Card) : std::string());
    if (!setRegString(HKEY_CLASSES_ROOT, Key, "FriendlyName", Name, Error) ||
        !setRegString(HKEY_CLASSES_ROOT, Key, "CLSID", braced(*Row.Clsid), Error) ||
        !setRegDword(HKEY_CLASSES_ROOT, Key, "Card", DWORD(Card), Error))
      return false;
  }
  std::string Settings = std::string(CardSettingsKey) + "\\" + std::to_string(Card);
  // The chain stops at the first failed write. For a machine with a hardware code,
  // installTvCardComponent overwrites Variant afterwards.
  return keepOrSetDword(Settings, "Variant", 0, Error) && keepOrSetDword(Settings, "External Sources", 0, Error) &&
         keepOrSetDword(Settings, "Audio Skew", 0, Error) && keepOrSetString(Settings, "Drop Frames", "", Error) &&
         keepOrSetDword(Settings, "Max Audio Rate", 48000, Error);
}

bool installStations(int Region, std::string *Error) {
  // Checked before the region is used, so a later run for another region leaves the existing
  // stations alone.
  if (anyStation())
    return true;
  // Mono, stereo and bilingual stations in turn.
  const DWORD SoundModes[] = {
      AMTVAUDIO_MODE_MONO,
      AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO,
      AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B,
  };
  // This starts as an empty range: if the plan leaves it untouched, the loop does not run and the
  // function succeeds with no stations.
  int32_t Min = 0, Max = -1;
  planChannelRange(Region, false, &Min, &Max);
  DWORD Number = 1;
  for (int32_t Channel = Min; Channel <= Max && Number <= 6; Channel += 2) {
    uint32_t Carrier = planFrequency(Region, false, Channel);
    // A channel without a carrier is skipped without using up a number, so station numbers stay
    // consecutive.
    if (!Carrier)
      continue;
    std::string Key = std::string(StationsKey) + "\\" + std::to_string(Carrier);
    // The subkey is the carrier frequency in decimal. Sound modes repeat every three stations:
    // number 4 gives index 3 % 3 = 0, mono again.
    if (!setRegString(HKEY_LOCAL_MACHINE, Key, "Name", "Tavisk " + std::to_string(Number), Error) ||
        !setRegDword(HKEY_LOCAL_MACHINE, Key, "Number", Number, Error) ||
        !setRegDword(HKEY_LOCAL_MACHINE, Key, "Sound Modes", SoundModes[(Number - 1) % 3], Error))
      return false;
    ++Number;
  }
  return true;
}

} // namespace tavisk::setup
