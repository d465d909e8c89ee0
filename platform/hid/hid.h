// HID devices: the interfaces present on the machine with their identity and
// report sizes, opened for a blocking read of input reports (which another
// thread may cancel) and writes of output reports. Arrival and removal reach
// top-level windows as WM_DEVICECHANGE (platform/shell/system_events.h).
//
// Two backends. When the machine root holds a folder "hid", the devices are
// the fake ones described there (platform/hid/testing.h); otherwise the host's
// hidraw devices, watched through udev.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavisk::hid {

// The identity of one HID interface, as a driver tells its receiver apart.
struct DeviceInfo {
  std::string Path; // opens the interface; stable while it stays plugged in
  uint16_t VendorId = 0;
  uint16_t ProductId = 0;
  uint16_t Version = 0;
  uint16_t UsagePage = 0;
  uint16_t Usage = 0;
  uint16_t InputReportLength = 0; // bytes, the report ID byte included
  uint16_t OutputReportLength = 0;
  // The report ID of the first input report; 0 when the device numbers none.
  uint8_t ReportId = 0;
};

// The interfaces present now, in a stable order.
TAVISK_PLATFORM_API std::vector<DeviceInfo> enumerateDevices();

class Device {
public:
  virtual ~Device() = default;
  virtual const DeviceInfo &info() const = 0;
  // Waits for the next input report and copies at most Length bytes of it.
  // Returns the bytes copied, or -1 with GetLastError ERROR_OPERATION_ABORTED
  // when cancelRead ended the wait, ERROR_DEVICE_NOT_CONNECTED when the
  // device went away.
  virtual long read(uint8_t *Buffer, size_t Length) = 0;
  // Ends a read that waits, or the next one to start, from any thread. The
  // cancel holds until resetCancel.
  virtual void cancelRead() = 0;
  virtual void resetCancel() = 0;
  // Sends one output report; returns the bytes written or -1.
  virtual long write(const uint8_t *Report, size_t Length) = 0;
};

// Opens the interface at Path; null with GetLastError set when it cannot.
TAVISK_PLATFORM_API std::unique_ptr<Device> openDevice(const std::string &Path);

} // namespace tavisk::hid
