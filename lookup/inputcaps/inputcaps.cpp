#include "lookup/inputcaps/inputcaps.h"

#include "lookup/inputcaps/input_flags.h"
#include "lookup/regvalue.h"

#include <mutex>

namespace {

inputcaps::InputFlags Flags = inputcaps::flagsFromIoSupport(std::nullopt);
std::once_flag ReadOnce;

// Reads the driver setting once per process: at load, or at the first
// question when a program linked the library before any load hook ran.
const inputcaps::InputFlags &flags() {
  std::call_once(ReadOnce, [] {
    Flags = inputcaps::flagsFromIoSupport(lookup::readRegDword(
        HKEY_LOCAL_MACHINE, inputcaps::DriverKey, inputcaps::IoSupportValue));
  });
  return Flags;
}

} // namespace

TAVISK_EXPORT BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID Reserved) {
  if (Reason == DLL_PROCESS_ATTACH)
    flags();
  return TRUE;
}

TAVISK_EXPORT int bHasAnalogRear(void) { return flags().Rear ? 1 : 0; }
TAVISK_EXPORT int bHasAnalogFront(void) { return flags().Front ? 1 : 0; }
TAVISK_EXPORT int bHasDigital(void) { return flags().Digital ? 1 : 0; }
