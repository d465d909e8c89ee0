/*
 * Reads the registered capture inputs from the registry and turns an input's type bits into a
 * source kind. The constructor reads the input count once; input() checks its index against that
 * count and then reads the input's subkey anew on each call.
 */
#include "lookup/chandb/input_table.h"

#include "lookup/chandb/chandb.h"
#include "lookup/regvalue.h"

namespace chandb {

static const std::string CapgraphKey = std::string(lookup::SuiteKey) + "\\Capgraph";

InputTable::InputTable()
    : Count(lookup::readRegDword(HKEY_LOCAL_MACHINE, CapgraphKey.c_str(), "Input Num")) {}

std::optional<InputInfo> InputTable::input(DWORD Index) const {
  if (!Count || Index >= *Count)
    return std::nullopt;
  std::string Key = CapgraphKey + "\\Input" + std::to_string(Index);
  std::optional<DWORD> Type = lookup::readRegDword(HKEY_LOCAL_MACHINE, Key.c_str(), "Type");
  std::optional<DWORD> Channel = lookup::readRegDword(HKEY_LOCAL_MACHINE, Key.c_str(), "Channel");
  if (!Type || !Channel)
    return std::nullopt;
  InputInfo Info;
  Info.Type = *Type;
  Info.Channel = *Channel;
  // Band and the display text may be missing and then become 0 and empty, while a missing Type or
  // Channel rejects the input.
  Info.Band = lookup::readRegDword(HKEY_LOCAL_MACHINE, Key.c_str(), "Band").value_or(0);
  Info.Disp = lookup::readRegString(HKEY_LOCAL_MACHINE, Key.c_str(), "Application Disp", 256, true)
                  .value_or(std::string());
  return Info;
}

uint16_t sourceKindOfType(DWORD Type) {
  // The first matching bit wins: 0x1001 gives the tuner, not the rear input.
  if (Type & InputTypeTuner)
    return CHANDB_SOURCE_TUNER;
  if (Type & InputTypeDigital)
    return CHANDB_SOURCE_DIGITAL;
  if (Type & InputTypeRear)
    return CHANDB_SOURCE_REAR;
  if (Type & InputTypeFront)
    return CHANDB_SOURCE_FRONT;
  return 0;
}

} // namespace chandb
