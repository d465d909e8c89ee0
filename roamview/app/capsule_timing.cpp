/*
 * Converts between movie bytes and playing time by way of whole bytes per second, so both
 * directions ignore what a rate has beyond a multiple of 8 bits.
 */
#include "roamview/app/capsule_timing.h"

#include "lookup/qualtab/qualtab.h"

namespace roamview {
namespace {

constexpr int32_t BitsPerByte = 8;

bool usableRate(int32_t MuxBitrate) { return MuxBitrate >= BitsPerByte; }

} // namespace

int32_t MuxBitrateOf(int Quality) {
  QualtabQualityRow Row{};
  if (QualtabGetTapeQualityInfo(Quality, &Row) != 0)
    return 0;
  return Row.MuxBitrate;
}

int64_t DurationMsFor(uint64_t MovieBytes, int32_t MuxBitrate) {
  if (!usableRate(MuxBitrate))
    return 0;
  // 8000 bits per second make 1000 here; 2500 bytes then last 2000 + 500 = 2500 ms.
  const uint64_t BytesPerSecond = uint64_t(MuxBitrate) / BitsPerByte;
  // Whole seconds first, so that sizes of many gigabytes do not overflow.
  return int64_t(MovieBytes / BytesPerSecond * 1000 + MovieBytes % BytesPerSecond * 1000 / BytesPerSecond);
}

uint64_t BytesForSeconds(double Seconds, int32_t MuxBitrate) {
  // The negated comparison gives 0 for NaN as well.
  if (!usableRate(MuxBitrate) || !(Seconds > 0))
    return 0;
  return uint64_t(Seconds * double(MuxBitrate / BitsPerByte));
}

} // namespace roamview
