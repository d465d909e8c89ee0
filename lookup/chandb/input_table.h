// The capture inputs registered for the capture component, under
// HKEY_LOCAL_MACHINE "Software\Corvane Corporation\Tavisk\Capgraph": the DWORD
// "Input Num" and one subkey "Input<n>" per input. chandb only reads it.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <string>

namespace chandb {

// Bits of an input's "Type".
enum : DWORD {
  InputTypeTuner = 0x1,
  InputTypeDigital = 0x8,
  InputTypeShortCaption = 0x10,
  InputTypeRear = 0x1000,
  InputTypeFront = 0x2000,
};

struct InputInfo {
  DWORD Type = 0;
  DWORD Band = 0;
  DWORD Channel = 0;
  std::string Disp; // "Application Disp", at most 255 characters
};

class InputTable {
public:
  // Reads "Input Num"; valid() is false when it is missing.
  InputTable();
  bool valid() const { return Count.has_value(); }
  DWORD count() const { return Count.value_or(0); }
  // Input Index, or nullopt when its subkey or its values are missing.
  std::optional<InputInfo> input(DWORD Index) const;

private:
  std::optional<DWORD> Count;
};

// The source kind an input's Type gives (tuner first, then digital, rear and
// front), or 0 when its Type names none of them.
uint16_t sourceKindOfType(DWORD Type);

} // namespace chandb
