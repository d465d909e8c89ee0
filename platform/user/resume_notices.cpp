// Installs the kernel's resume broadcaster: after a (played) suspend every
// top-level window of the machine root hears the machine wake, as a real
// system tells them. The notices are posted, so the program whose power call
// suspended the machine hears them once that call has returned.
#include "platform/kernel/system_power.h"
#include "platform/user/user.h"

#include <vector>

namespace {

constexpr WPARAM ResumeAutomatic = 0x12; // PBT_APMRESUMEAUTOMATIC
constexpr WPARAM ResumeSuspend = 0x07;   // PBT_APMRESUMESUSPEND

void broadcastResume() {
  std::vector<HWND> Windows;
  EnumWindows(
      [](HWND W, LPARAM P) -> BOOL {
        reinterpret_cast<std::vector<HWND> *>(P)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Windows));
  for (WPARAM Event : {ResumeAutomatic, ResumeSuspend})
    for (HWND W : Windows)
      PostMessage(W, WM_POWERBROADCAST, Event, 0);
}

// Removed with the library, so the kernel never calls into unloaded code.
struct BroadcasterInstallation {
  BroadcasterInstallation() { tavisk::kernel::setResumeBroadcaster(broadcastResume); }
  ~BroadcasterInstallation() { tavisk::kernel::setResumeBroadcaster(nullptr); }
} Installation;

} // namespace
