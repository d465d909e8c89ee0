// What a driver needs of a HID report descriptor: the top-level collection's
// usage page and usage, the input and output report lengths (as the other
// platform counts them: the largest report's data bytes plus the report ID
// byte, which is counted even when the device numbers no reports), and the
// ID of the first input report.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <cstdint>

namespace tavisk::hid {

struct DescriptorSummary {
  uint16_t UsagePage = 0;
  uint16_t Usage = 0;
  uint16_t InputReportLength = 0;
  uint16_t OutputReportLength = 0;
  uint8_t ReportId = 0;
};

TAVISK_PLATFORM_API DescriptorSummary summariseDescriptor(const uint8_t *Data, size_t Length);

} // namespace tavisk::hid
