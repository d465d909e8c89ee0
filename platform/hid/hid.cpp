// Chooses the backend: the fake devices of the machine root when it has
// them, else the host's hidraw devices.
#include "platform/hid/hid.h"

#include "platform/hid/fake.h"
#include "platform/hid/hidraw.h"
#include "platform/kernel/errors.h"

namespace tavisk::hid {

std::vector<DeviceInfo> enumerateDevices() {
  if (fakeBackendActive())
    return enumerateFakeDevices();
  return enumerateHidrawDevices();
}

std::unique_ptr<Device> openDevice(const std::string &Path) {
  if (fakeBackendActive())
    return openFakeDevice(Path);
  return openHidrawDevice(Path);
}

} // namespace tavisk::hid
