#include "platform/kernel/power.h"

#include <mutex>

namespace tavisk::kernel {

namespace {
struct PowerRecord {
  std::mutex Lock;
  std::vector<PowerRequest> Requests;
};
} // namespace

static PowerRecord &record() {
  static PowerRecord *R = new PowerRecord; // never destroyed: any thread may call at exit
  return *R;
}

static void note(const PowerRequest &Request) {
  std::lock_guard<std::mutex> Guard(record().Lock);
  record().Requests.push_back(Request);
}

std::vector<PowerRequest> takePowerRequests() {
  std::lock_guard<std::mutex> Guard(record().Lock);
  std::vector<PowerRequest> Out;
  Out.swap(record().Requests);
  return Out;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" {

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE Flags) {
  constexpr EXECUTION_STATE Known = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT |
                                    ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;
  if (Flags & ~Known)
    return 0;
  thread_local EXECUTION_STATE Current = ES_CONTINUOUS;
  const EXECUTION_STATE Previous = Current;
  if (Flags & ES_CONTINUOUS)
    Current = Flags;
  note({PowerRequest::ExecutionState, Flags});
  return Previous;
}

BOOL SetSystemPowerState(BOOL Suspend, BOOL Force) {
  PowerRequest R{PowerRequest::SystemPowerState};
  R.Suspend = Suspend;
  R.Force = Force;
  note(R);
  return TRUE;
}

} // extern "C"
