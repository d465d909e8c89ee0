/*
 * Stores tuned frequencies in the registry, either from a finished scan or copied from another
 * region. Both ways build the key name with fineTuneSubkey, so they meet in the same place.
 */
#include "setup/common/fine_tune_table.h"

#include "setup/common/area_keys.h"
#include "setup/common/area_settings.h"
#include "setup/common/reg_values.h"

#include "lookup/qualtab/qualtab.h"

#include <algorithm>
#include <cstdio>

namespace areatables {

int tunerInputTypeOfBand(int Band) { return Band == 1 ? 0 : 1; }

// Region 81 with band 1 ends in "TS81-0", with any other band in "TS81-1".
std::string fineTuneSubkey(int Region, int Band) {
  char Key[300];
  std::snprintf(Key, sizeof Key, "%s\\TS%d-%d", FineTuneKey, Region, tunerInputTypeOfBand(Band));
  return Key;
}

bool WriteFineTuneTable(int Region, int Band, const FoundChannels &Channels) {
  RegKey Key;
  if (!Key.create(fineTuneSubkey(Region, Band)))
    return false;
  for (const FoundChannel &C : Channels) {
    if (C.Channel == 0)
      continue;
    if (!Key.setDword(std::to_string(C.Channel).c_str(), C.FrequencyHz))
      return false;
  }
  return true;
}

bool CopyFineTuneTable(int OldRegion, int NewRegion, int Band) {
  if (QualtabSetCountryCode(NewRegion) < 0)
    return false;
  uint32_t First = 1;
  uint32_t Last = 100;
  // The result is not needed: when "ch max" cannot be read, Last stays 100.
  ReadChannelRange(NewRegion, Band, First, Last);
  RegKey Old;
  // Opened before the new subkey is created, so a missing old table leaves no empty subkey behind.
  if (!Old.openRead(fineTuneSubkey(OldRegion, Band)))
    return false;
  RegKey New;
  if (!New.create(fineTuneSubkey(NewRegion, Band)))
    return false;
  // The last channel of the range is a channel like the others: copy it too.
  // Channel numbers are 16-bit everywhere else, which bounds a wild "ch max".
  Last = std::min<uint32_t>(Last, 0xFFFF);
  for (uint32_t Channel = 1; Channel <= Last; ++Channel) {
    std::string Name = std::to_string(Channel);
    if (std::optional<DWORD> Hz = Old.dword(Name.c_str()))
      New.setDword(Name.c_str(), *Hz);
  }
  return true;
}

} // namespace areatables
