// Chooses the backend: the fake devices of the machine root when it has
// them, else the host's. The host backend (hidraw) is not built yet, so a
// root without fake devices has no HID interfaces.
#include "platform/hid/hid.h"

#include "platform/hid/fake.h"
#include "platform/kernel/errors.h"

namespace tavisk::hid {

std::vector<DeviceInfo> enumerateDevices() {
  if (fakeBackendActive())
    return enumerateFakeDevices();
  return {};
}

std::unique_ptr<Device> openDevice(const std::string &Path) {
  if (fakeBackendActive())
    return openFakeDevice(Path);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

} // namespace tavisk::hid
