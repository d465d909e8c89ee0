#include "setup/common/area_settings.h"

#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"

#include <cstdio>

namespace areatables {

namespace {

// The numbers stored as 16-bit values are DWORDs whose low half counts.
uint16_t low16(DWORD Value) { return uint16_t(Value & 0xFFFF); }

bool writeAreaDword(const char *Name, DWORD Value) {
  RegKey Key;
  return Key.create(AreaSetupKey) && Key.setDword(Name, Value);
}

} // namespace

bool ReadFixedChannel(std::string &Type, uint16_t &Channel, uint16_t &Input) {
  std::optional<std::string> T = readRegString(AreaSetupKey, "UsBroadcastType");
  if (!T)
    return false;
  Type = *T;
  std::optional<DWORD> C = readRegDword(AreaSetupKey, "FixedChNum");
  if (!C)
    return false;
  Channel = low16(*C);
  std::optional<DWORD> I = readRegDword(AreaSetupKey, "FixedChBand");
  if (!I)
    return false;
  Input = low16(*I);
  return true;
}

bool WriteFixedChannel(const std::string &Type, uint16_t Channel, uint16_t Input) {
  RegKey Key;
  if (!Key.create(AreaSetupKey))
    return false;
  // The single writes are not checked: a value that did not land reads as
  // missing, and the dialog then falls back to its defaults.
  Key.setString("UsBroadcastType", Type);
  Key.setDword("FixedChNum", Channel);
  Key.setDword("FixedChBand", Input);
  return true;
}

bool ReadCatvPlan(uint16_t &Plan) {
  std::optional<DWORD> V = readRegDword(AreaSetupKey, "Tuner CATVFreq");
  if (!V)
    return false;
  Plan = low16(*V);
  return true;
}

bool WriteCatvPlan(uint16_t Plan) { return writeAreaDword("Tuner CATVFreq", Plan); }

bool ReadBand(uint16_t &Band) {
  Band = low16(readRegDword(AreaSetupKey, "Band").value_or(0));
  return true;
}

bool WriteBand(uint16_t Band) { return writeAreaDword("Band", Band); }

bool ReadAppendFixedChannels(AppendChannels &Channels) {
  Channels = AppendChannels{};
  // A longer value does not fit the buffer and reads as missing.
  std::optional<std::string> Text = readRegText(AreaSetupKey, "AppendFixedCh", AppendChannelsBytes);
  if (!Text || Text->empty())
    return false;
  Channels = parseAppendChannels(*Text);
  return true;
}

bool ReadChannelRange(int Region, int Band, uint32_t &First, uint32_t &Last) {
  First = 1;
  Last = 100;
  char Key[300];
  std::snprintf(Key, sizeof Key, "%s\\%d\\%d", ChannelRangeKey, Region, Band);
  RegKey K;
  if (!K.openRead(Key))
    return false;
  std::optional<DWORD> Min = K.dword("ch min");
  if (!Min)
    return false;
  First = *Min;
  std::optional<DWORD> Max = K.dword("ch max");
  if (!Max)
    return false;
  Last = *Max;
  return true;
}

} // namespace areatables
