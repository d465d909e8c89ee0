#include "platform/dshow/tvcard/channel_plans.h"

#include <iterator>
#include <span>

namespace tavisk::tvcard {

namespace {

constexpr uint32_t MHz(double Value) { return uint32_t(Value * 1000000.0 + 0.5); }

// North America (1): VHF low, VHF high and UHF broadcast; the cable plan
// adds the mid and super bands and the channels above 94.
const ChannelRun Region1Antenna[] = {
    {2, 4, MHz(55.25), MHz(6)}, {5, 6, MHz(77.25), MHz(6)}, {7, 13, MHz(175.25), MHz(6)}, {14, 69, MHz(471.25), MHz(6)}};
const ChannelRun Region1Cable[] = {
    {1, 1, MHz(73.25), MHz(6)},    {2, 4, MHz(55.25), MHz(6)},    {5, 6, MHz(77.25), MHz(6)},
    {7, 13, MHz(175.25), MHz(6)},  {14, 22, MHz(121.25), MHz(6)}, {23, 94, MHz(217.25), MHz(6)},
    {95, 99, MHz(91.25), MHz(6)},  {100, 125, MHz(649.25), MHz(6)}};

// Japan (81): VHF 1-12 and UHF 13-62; cable C13-C63.
const ChannelRun Region81Antenna[] = {
    {1, 3, MHz(91.25), MHz(6)}, {4, 7, MHz(171.25), MHz(6)}, {8, 12, MHz(193.25), MHz(6)}, {13, 62, MHz(471.25), MHz(6)}};
const ChannelRun Region81Cable[] = {{13, 22, MHz(109.25), MHz(6)}, {23, 63, MHz(223.25), MHz(6)}};

// The United Kingdom (44): UHF 21-68 on 8 MHz channels, on cable as on air.
const ChannelRun Region44[] = {{21, 68, MHz(471.25), MHz(8)}};

// France (33): VHF L channels 5-10 and UHF 21-69.
const ChannelRun Region33[] = {{5, 10, MHz(176.0), MHz(8)}, {21, 69, MHz(471.25), MHz(8)}};

// Germany (49): VHF E2-E4, E5-E12, UHF 21-69; cable adds the S channels.
const ChannelRun Region49Antenna[] = {
    {2, 4, MHz(48.25), MHz(7)}, {5, 12, MHz(175.25), MHz(7)}, {21, 69, MHz(471.25), MHz(8)}};
const ChannelRun Region49Cable[] = {{2, 4, MHz(48.25), MHz(7)},   {5, 12, MHz(175.25), MHz(7)},
                                    {21, 69, MHz(471.25), MHz(8)}, {71, 80, MHz(105.25), MHz(7)},
                                    {81, 100, MHz(231.25), MHz(7)}};

std::span<const ChannelRun> planOf(int32_t Region, bool Cable) {
  switch (Region) {
  case 1:
    return Cable ? std::span<const ChannelRun>(Region1Cable) : std::span<const ChannelRun>(Region1Antenna);
  case 81:
    return Cable ? std::span<const ChannelRun>(Region81Cable) : std::span<const ChannelRun>(Region81Antenna);
  case 44:
    return Region44;
  case 33:
    return Region33;
  case 49:
    return Cable ? std::span<const ChannelRun>(Region49Cable) : std::span<const ChannelRun>(Region49Antenna);
  default:
    return {};
  }
}

} // namespace

uint32_t planFrequency(int32_t Region, bool Cable, int32_t Channel) {
  for (const ChannelRun &Run : planOf(Region, Cable)) {
    if (Channel >= Run.First && Channel <= Run.Last)
      return Run.FirstHz + Run.StepHz * uint32_t(Channel - Run.First);
  }
  return 0;
}

bool planChannelRange(int32_t Region, bool Cable, int32_t *Min, int32_t *Max) {
  std::span<const ChannelRun> Plan = planOf(Region, Cable);
  if (Plan.empty())
    return false;
  *Min = Plan.front().First;
  *Max = Plan.front().Last;
  for (const ChannelRun &Run : Plan) {
    *Min = Run.First < *Min ? Run.First : *Min;
    *Max = Run.Last > *Max ? Run.Last : *Max;
  }
  return true;
}

} // namespace tavisk::tvcard
