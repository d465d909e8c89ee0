// The rules of the small notices, apart from their windows: the
// recording-soon countdown, the texts and deadline of the reservation
// check, and the power-action settings.
#pragma once

#include "schedmgr/sched/reserve.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace schedmgr::ui {

// The recording-soon notice is passed the time of its task (300 s before
// the start). It stays open until 120 s after that, counting down the time
// left until the start.
class RecSoonCountdown {
public:
  static constexpr int64_t OpenFor = 120;
  static constexpr int64_t TaskLead = 300;

  // Nothing when the deadline has already passed.
  static std::optional<RecSoonCountdown> start(int64_t TaskTime, int64_t Now);
  void setDeadline(int64_t TaskTime) { Deadline = TaskTime + OpenFor; }
  int64_t deadline() const { return Deadline; }
  // The countdown's text, or nothing once the notice is finished.
  std::optional<std::string> text(int64_t Now) const;

private:
  explicit RecSoonCountdown(int64_t Deadline) : Deadline(Deadline) {}
  int64_t Deadline;
};

// The reservation check closes itself this long before the start.
inline constexpr int64_t CheckClosesBefore = 50;

struct ReserveCheckTexts {
  std::string Time, Channel, Quality;
};
ReserveCheckTexts reserveCheckTexts(const CReserve &Entry);

// The power-action settings: "ShutDownMode" as the dialog reads it (1,
// standby, when missing), and whether OK warns that hibernation cannot be
// woken from.
int readShutDownMode();
bool hibernateWarns(int Mode, bool Warn, bool WakeLibraryPresent);
// Writes "IsStandbyDlgOn"; false when the key cannot be written.
bool writeStandbyDialogOn(bool On);

} // namespace schedmgr::ui
