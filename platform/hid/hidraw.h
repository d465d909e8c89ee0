// The host backend: Linux hidraw devices, found and watched through udev.
#pragma once

#include "platform/hid/hid.h"

namespace tavisk::hid {

std::vector<DeviceInfo> enumerateHidrawDevices();
std::unique_ptr<Device> openHidrawDevice(const std::string &Path);

} // namespace tavisk::hid
