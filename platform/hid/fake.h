// The fake backend's entry points for the dispatch in hid.cpp.
#pragma once

#include "platform/hid/hid.h"

#include <optional>

namespace tavisk::hid {

bool fakeBackendActive();
std::vector<DeviceInfo> enumerateFakeDevices();
std::unique_ptr<Device> openFakeDevice(const std::string &Path);

} // namespace tavisk::hid
