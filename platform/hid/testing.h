// The fake HID backend, for tests. It lives in the machine root's folder
// "hid": one file "<name>.dev" per plugged device, lines "key=value" with the
// keys vendor, product, version, usagepage, usage, inputlength, outputlength
// and reportid (numbers in C notation); "<name>.in", the script of input
// reports, one report a line as hex bytes ("01 00 1a 1a b2 00"), read in
// order by each opened handle; "<name>.out", the log of output reports
// written, in the same form. A program run in a prepared root sees the fake
// devices without any call below; the calls plug, unplug and feed devices
// while a test runs and wake the reads of this process.
#pragma once

#include "platform/hid/hid.h"

#include <string>
#include <vector>

namespace tavisk::hid::testing {

// Makes the machine root's devices the fake ones (creates "<root>/hid").
TAVISK_PLATFORM_API void useFakeDevices();

// Plugs in a device named Name (its path is "fake:Name"). Notify posts
// WM_DEVICECHANGE DBT_DEVICEARRIVAL to every top-level window.
TAVISK_PLATFORM_API void plugDevice(const std::string &Name, const DeviceInfo &Info,
                                    bool Notify = true);
// Unplugs it: its handles read what was fed before, then fail, even when
// the device is plugged in again (which starts a new script); Notify posts
// DBT_DEVICEREMOVECOMPLETE.
TAVISK_PLATFORM_API void unplugDevice(const std::string &Name, bool Notify = true);
// Appends one input report to the device's script.
TAVISK_PLATFORM_API void feedInput(const std::string &Name, const std::vector<uint8_t> &Report);
// The output reports written to the device so far.
TAVISK_PLATFORM_API std::vector<std::vector<uint8_t>> writtenReports(const std::string &Name);
// Handles of fake devices open in this process.
TAVISK_PLATFORM_API int openHandleCount();

} // namespace tavisk::hid::testing
