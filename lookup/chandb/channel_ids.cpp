/*
 * Converts between (band, channel) pairs and single channel IDs, and works out the channel range
 * of a band. The region picks one of three constant schemes, and both directions of the conversion
 * read the same scheme, so an offset changed there moves them together. External inputs have the
 * same IDs in each scheme. The functions keep no state, and the conversions leave their outputs
 * alone when they return false.
 */
#include "lookup/chandb/channel_ids.h"

#include <cstring>

namespace chandb {

namespace {

// One band's IDs: channel c of the band is ID Offset + c, for IDs First to
// Last. A channel whose ID would leave the range has no ID, so that no two
// pairs share an ID and every ID converts back to the pair it came from.
struct IdRange {
  // Offset is First - 1 in each range below, so channel 1 gets the ID First. In region 1, cable
  // channel 5 is 2100 + 5 = 2105.
  uint16_t Offset;
  uint16_t First;
  uint16_t Last;

  bool contains(uint16_t Id) const { return Id >= First && Id <= Last; }
};

struct Scheme {
  IdRange Terrestrial;
  IdRange Cable;
  bool HasBandThree;
};

constexpr Scheme Region1{{2000, 2001, 2069}, {2100, 2101, 2228}, true};
constexpr Scheme Region81{{0, 1, 100}, {200, 201, 300}, false};
constexpr Scheme OtherRegions{{0, 1, 100}, {3000, 3001, 3500}, false};
constexpr IdRange BandThreeIds{1000, 1001, 1999};

// Any code other than 1 and 81, zero and negative ones included, gets the general scheme.
const Scheme &schemeOf(int Region) {
  if (Region == 1)
    return Region1;
  if (Region == 81)
    return Region81;
  return OtherRegions;
}

bool idInRange(const IdRange &R, uint16_t Channel, uint16_t *Id) {
  // The sum is taken in 32 bits because 16 would wrap: 3000 + 65535 would become 2999 and pass the
  // test against 3500. Channel 0 is refused since it would give Offset itself, which lies below
  // First.
  uint32_t Candidate = uint32_t(R.Offset) + Channel;
  if (Channel == 0 || Candidate > R.Last)
    return false;
  *Id = static_cast<uint16_t>(Candidate);
  return true;
}

} // namespace

bool idOfChannel(int Region, uint16_t Channel, uint16_t Band, uint16_t *Id) {
  const Scheme &S = schemeOf(Region);
  switch (Band) {
  case BandTerrestrial:
    return idInRange(S.Terrestrial, Channel, Id);
  case BandCable:
    return idInRange(S.Cable, Channel, Id);
  case BandThree:
    // Band 3 has a single range outside the schemes, so the flag must be tested first to keep it
    // to region 1.
    return S.HasBandThree && idInRange(BandThreeIds, Channel, Id);
  case BandRear:
    *Id = IdRear;
    return true;
  case BandFront:
    *Id = IdFront;
    return true;
  case BandDigital:
    *Id = IdDigital;
    return true;
  }
  return false;
}

bool channelOfId(int Region, uint16_t Id, uint16_t *Channel, uint16_t *Band) {
  const Scheme &S = schemeOf(Region);
  if (S.Terrestrial.contains(Id)) {
    *Channel = static_cast<uint16_t>(Id - S.Terrestrial.Offset);
    *Band = BandTerrestrial;
    return true;
  }
  if (S.Cable.contains(Id)) {
    *Channel = static_cast<uint16_t>(Id - S.Cable.Offset);
    *Band = BandCable;
    return true;
  }
  // The input IDs 101 to 103 lie outside the tuner ranges of all three schemes, so testing those
  // first hides none of them. Band 3 IDs have no case here and get false.
  switch (Id) {
  case IdDigital:
    *Band = BandDigital;
    break;
  case IdRear:
    *Band = BandRear;
    break;
  case IdFront:
    *Band = BandFront;
    break;
  default:
    return false;
  }
  *Channel = 0;
  return true;
}

bool isTerrestrialId(int Region, uint16_t Id) { return schemeOf(Region).Terrestrial.contains(Id); }

bool isCableId(int Region, uint16_t Id) { return schemeOf(Region).Cable.contains(Id); }

bool isExternalInputId(uint16_t Id) { return Id >= IdDigital && Id <= IdFront; }

void fixedChannelRange(int Region, uint16_t Band, uint16_t *Lowest, uint16_t *Highest) {
  *Lowest = 0;
  *Highest = 0;
  // A range of 0 to 0 means that no range is known, as for any region other than 81 here.
  if (Region != 81)
    return;
  if (Band == BandTerrestrial) {
    *Lowest = 1;
    *Highest = 62;
  } else if (Band == BandCable) {
    *Lowest = 13;
    *Highest = 35;
  }
}

void areaChannelRange(const char *BroadcastType, uint32_t FixedChNum, uint32_t FixedChBand,
                      uint16_t Band, uint16_t *Lowest, uint16_t *Highest) {
  *Lowest = 0;
  *Highest = 0;
  // The area setup describes one band. With "cable", number 125 and band 1, band 1 gets 1 to 125
  // and band 0 stays at 0 to 0.
  if (Band != FixedChBand)
    return;
  if (std::strcmp(BroadcastType, "stb") == 0) {
    // A set-top box is watched on its one fixed channel.
    *Lowest = *Highest = static_cast<uint16_t>(FixedChNum);
  } else if (std::strcmp(BroadcastType, "cable") == 0 ||
             std::strcmp(BroadcastType, "antenna") == 0) {
    *Lowest = 1;
    *Highest = static_cast<uint16_t>(FixedChNum);
  }
}

// Kind must be exactly one source; a combination of bits matches no case. Region and channel are
// passed as 0 because the external bands use neither.
bool idOfSourceKind(uint16_t Kind, uint16_t *Id) {
  switch (Kind) {
  case CHANDB_SOURCE_REAR:
    return idOfChannel(0, 0, BandRear, Id);
  case CHANDB_SOURCE_FRONT:
    return idOfChannel(0, 0, BandFront, Id);
  case CHANDB_SOURCE_DIGITAL:
    return idOfChannel(0, 0, BandDigital, Id);
  }
  return false;
}

} // namespace chandb
