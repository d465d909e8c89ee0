// Channel IDs of each region's scheme.
#include "lookup/chandb/channel_ids.h"

#include <gtest/gtest.h>

namespace chandb {
namespace {

// The rows show each scheme's offsets. In region 1, band 0 adds 2000 (69 gives 2069), band 1 adds
// 2100 (128 gives 2228) and band 3 adds 1000. Band 3 goes one way only: 7 gives 1007, which does
// not convert back. Bands 100 to 102 with channel 0 are the external inputs.
TEST(ChannelIds, PairsConvertToIdsAndBackInEveryScheme) {
  struct Case {
    int Region;
    uint16_t Channel;
    uint16_t Band;
    bool Converts;
    uint16_t Id;
    bool ConvertsBack;
  } const Cases[] = {
      {1, 2, 0, true, 2002, true},        {1, 69, 0, true, 2069, true},
      {1, 70, 0, false, 0, false},        {1, 0, 0, false, 0, false},
      {1, 1, 1, true, 2101, true},        {1, 128, 1, true, 2228, true},
      {1, 129, 1, false, 0, false},       {1, 7, 3, true, 1007, false},
      {1, 999, 3, true, 1999, false},     {1, 1000, 3, false, 0, false},
      {81, 13, 1, true, 213, true},       {81, 100, 0, true, 100, true},
      {81, 101, 0, false, 0, false},      {81, 101, 1, false, 0, false},
      {81, 7, 3, false, 0, false},        {44, 5, 1, true, 3005, true},
      {44, 500, 1, true, 3500, true},     {44, 501, 1, false, 0, false},
      {33, 1, 0, true, 1, true},          {49, 7, 3, false, 0, false},
      {1, 0, 100, true, 102, true},       {81, 0, 101, true, 103, true},
      {44, 0, 102, true, 101, true},      {44, 0, 5, false, 0, false},
  };
  for (const Case &C : Cases) {
    uint16_t Id = 0;
    ASSERT_EQ(idOfChannel(C.Region, C.Channel, C.Band, &Id), C.Converts)
        << C.Region << " " << C.Channel << " " << C.Band;
    // A refused pair has no ID to compare, so the Id column of such rows is only a filler.
    if (!C.Converts)
      continue;
    EXPECT_EQ(Id, C.Id);
    // No row expects 1234, so an output that was not written shows up as a mismatch.
    uint16_t Channel = 1234, Band = 1234;
    EXPECT_EQ(channelOfId(C.Region, Id, &Channel, &Band), C.ConvertsBack) << Id;
    if (C.ConvertsBack) {
      EXPECT_EQ(Channel, C.Channel);
      EXPECT_EQ(Band, C.Band);
    }
  }
}

// The IDs lie at and around the edges: 2070 is one past the last terrestrial ID of region 1, and
// 150 falls in region 81 between terrestrial 100 and the cable IDs.
TEST(ChannelIds, KindsOfIdsFollowTheRegion) {
  struct Case {
    int Region;
    uint16_t Id;
    bool Terrestrial, Cable, External;
  } const Cases[] = {
      {1, 2001, true, false, false}, {1, 2070, false, false, false}, {1, 2228, false, true, false},
      {1, 5, false, false, false},   {81, 150, false, false, false}, {81, 213, false, true, false},
      {81, 100, true, false, false}, {44, 3005, false, true, false}, {44, 213, false, false, false},
      {44, 101, false, false, true}, {1, 103, false, false, true},   {1, 104, false, false, false},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(isTerrestrialId(C.Region, C.Id), C.Terrestrial) << C.Region << " " << C.Id;
    EXPECT_EQ(isCableId(C.Region, C.Id), C.Cable) << C.Region << " " << C.Id;
    // This check takes no region, as 101 to 103 mean external inputs in each scheme.
    EXPECT_EQ(isExternalInputId(C.Id), C.External) << C.Id;
  }
}

TEST(ChannelRanges, Region81HasFixedBandsOtherRegionsNone) {
  uint16_t Lo, Hi;
  fixedChannelRange(81, 0, &Lo, &Hi);
  EXPECT_EQ(Lo, 1);
  EXPECT_EQ(Hi, 62);
  fixedChannelRange(81, 1, &Lo, &Hi);
  EXPECT_EQ(Lo, 13);
  EXPECT_EQ(Hi, 35);
  fixedChannelRange(44, 1, &Lo, &Hi);
  EXPECT_EQ(Lo, 0);
  EXPECT_EQ(Hi, 0);
}

// "stb" gives a single channel, so both ends are 3. A band other than FixedBand, or an unknown
// type such as "satellite", gives 0 to 0.
TEST(ChannelRanges, Region1FollowsTheAreaSettings) {
  struct Case {
    const char *Type;
    uint32_t Num, FixedBand;
    uint16_t Band, Lo, Hi;
  } const Cases[] = {
      {"cable", 125, 1, 1, 1, 125},  {"cable", 125, 1, 0, 0, 0},  {"antenna", 69, 0, 0, 1, 69},
      {"stb", 3, 0, 0, 3, 3},        {"stb", 3, 0, 1, 0, 0},      {"satellite", 9, 0, 0, 0, 0},
  };
  for (const Case &C : Cases) {
    // Starting at 99 proves that the zeros are written and not left over.
    uint16_t Lo = 99, Hi = 99;
    areaChannelRange(C.Type, C.Num, C.FixedBand, C.Band, &Lo, &Hi);
    EXPECT_EQ(Lo, C.Lo) << C.Type << " band " << C.Band;
    EXPECT_EQ(Hi, C.Hi) << C.Type << " band " << C.Band;
  }
}

} // namespace
} // namespace chandb
