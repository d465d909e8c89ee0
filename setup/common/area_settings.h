// The area-setup key's values, the channel ranges and the set-top box's
// extra channels. Every operation returns true for success; outputs keep
// the caller's defaults for what could not be read.
#pragma once

#include "setup/common/append_channels.h"

#include <cstdint>
#include <string>

namespace areatables {

// "UsBroadcastType", "FixedChNum", "FixedChBand" (read in this order, up to
// the first that is missing); true only when all three were read.
bool ReadFixedChannel(std::string &Type, uint16_t &Channel, uint16_t &Input);
bool WriteFixedChannel(const std::string &Type, uint16_t Channel, uint16_t Input);

// The cable frequency plan "Tuner CATVFreq": 0 STD, 1 HRC, 2 IRC.
bool ReadCatvPlan(uint16_t &Plan);
bool WriteCatvPlan(uint16_t Plan);

// The band chosen in the scan wizard; 0 when missing (always succeeds).
bool ReadBand(uint16_t &Band);
bool WriteBand(uint16_t Band);

// "AppendFixedCh": true when the value exists and is not empty, even when it
// holds no usable number.
bool ReadAppendFixedChannels(AppendChannels &Channels);

// First and last channel of a region's band, 1 and 100 by default; true only
// when both values were read.
bool ReadChannelRange(int Region, int Band, uint32_t &First, uint32_t &Last);

} // namespace areatables
