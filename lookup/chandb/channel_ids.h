// Database channel IDs and the (band, channel) pairs of the channel table,
// by the channel scheme of the region.
//
//                  region 1        region 81       any other region
//   terrestrial    2001 - 2069     1 - 100         1 - 100
//   cable          2101 - 2228     201 - 300       3001 - 3500
//   band 3         1001 - 1999     -               -
//   external inputs 101 (band 102), 102 (band 100), 103 (band 101)
#pragma once

#include "lookup/chandb/chandb.h"

namespace chandb {

enum : uint16_t {
  BandTerrestrial = 0,
  BandCable = 1,
  BandThree = 3,
  BandRear = 100,
  BandFront = 101,
  BandDigital = 102,
};

enum : uint16_t {
  IdDigital = 101,
  IdRear = 102,
  IdFront = 103,
};

// The ID of a table entry, or false when the pair has none.
bool idOfChannel(int Region, uint16_t Channel, uint16_t Band, uint16_t *Id);
// The band and channel of an ID, or false when it has none (band 3 IDs and
// IDs of no range).
bool channelOfId(int Region, uint16_t Id, uint16_t *Channel, uint16_t *Band);

bool isTerrestrialId(int Region, uint16_t Id);
bool isCableId(int Region, uint16_t Id);
bool isExternalInputId(uint16_t Id);

// The channel range of a band outside region 1 (region 1 takes it from the
// area settings, below).
void fixedChannelRange(int Region, uint16_t Band, uint16_t *Lowest, uint16_t *Highest);

// The channel range of a band in region 1, from the area setup's choice of
// broadcast ("stb", "cable" or "antenna"), its channel number and band.
void areaChannelRange(const char *BroadcastType, uint32_t FixedChNum, uint32_t FixedChBand,
                      uint16_t Band, uint16_t *Lowest, uint16_t *Highest);

// The external-input ID of a source kind, or false for any other kind.
bool idOfSourceKind(uint16_t Kind, uint16_t *Id);

} // namespace chandb
