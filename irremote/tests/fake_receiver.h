// The description of a fake receiver of the maker's kind: which functions
// it has follows from its product id (0x0020 plain, 0x0063 remote mouse,
// 0x00CD PC category, 0x00D4 both).
#pragma once

#include "irremote/receiver.h"
#include "platform/hid/hid.h"

namespace irremote::test {

inline tavisk::hid::DeviceInfo fakeReceiverInfo(uint16_t ProductId, uint16_t VendorId = DefaultMakerUsbVendorId) {
  tavisk::hid::DeviceInfo I;
  I.VendorId = VendorId;
  I.ProductId = ProductId;
  I.Version = 1;
  I.UsagePage = 0xFF;
  I.Usage = 0;
  I.InputReportLength = 6;
  I.OutputReportLength = 6;
  I.ReportId = 1;
  return I;
}

} // namespace irremote::test
