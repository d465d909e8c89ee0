// The platform's fine-tune table: one DWORD per channel, named by the
// channel number, holding the tuned video carrier in Hz, in one subkey per
// region and tuner input type.
#pragma once

#include "setup/common/found_channel.h"

#include <string>

namespace areatables {

// The suite counts bands (1 cable, anything else antenna); the tuner reads
// its table by the platform's input type (0 cable, 1 antenna). Every writer
// and reader of the table goes through here, so both agree on the subkey.
int tunerInputTypeOfBand(int Band);

// "...\TVAutoTune\TS<region>-<input type>" for the region's band.
std::string fineTuneSubkey(int Region, int Band);

// Writes each found channel (number not 0) under the subkey of the region
// and band. Stops at the first value that cannot be written; the values
// written before it stay.
bool WriteFineTuneTable(int Region, int Band, const FoundChannels &Channels);

// Stores the new region, then copies the old region's values of the band's
// channels 1 to "ch max" of the new region into the new region's subkey.
// Channels the old region has no value for keep what the new one had.
bool CopyFineTuneTable(int OldRegion, int NewRegion, int Band);

} // namespace areatables
