// The registry values the channel selector keeps and reads. A value that is
// missing, or of another type, reads as 0 or as an empty text.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>
#include <vector>

namespace tvdeck {

// The per-user "IsExt": an external input was selected last.
DWORD readExternalFlag();
void writeExternalFlag(DWORD Flag);

// The area's band ("Band" of the area set-up): 1 names cable channels.
DWORD readAreaBand();

// One video input of the capture component's input table.
struct InputTableEntry {
  std::string Caption; // "Application Disp"
  DWORD Channel = 0;   // "Channel": the input's key
  DWORD Band = 0;      // "BAND"
};

// The inputs from number 2 on (at most 62): numbers 0 and 1, the tuner's,
// are not listed.
std::vector<InputTableEntry> readListedInputs();

} // namespace tvdeck
