// What the scheduler shows, arms or tells outside the task list goes through
// this one interface. The manager's window implements it with its dialogs,
// its tray icon and its wake-up arming; LoggingServices, the default, only
// writes the notices to the log.
#pragma once

#include "schedmgr/log_file.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>

namespace schedmgr {

// Kinds of the recording-soon notice.
enum RecSoonKind : int {
  RECSOON_PLAIN = 0,          // hardware that cannot tell which channel is free
  RECSOON_CHANNEL_FREE = 1,   // the reservation's channel can be used
  RECSOON_CHANNEL_IN_USE = 2, // it cannot
};

class ManagerServices {
public:
  virtual ~ManagerServices() = default;

  // A notice with the hand icon showing Text (already formatted).
  virtual void showNotice(const std::string &Text) = 0;
  // The error notice of message Id: text 10001 with Id, then text Id.
  virtual void showErrorNotice(UINT Id) = 0;

  // The recording-soon notice: open it, move its deadline, close it.
  virtual bool recordingSoonOpen() = 0;
  virtual void showRecordingSoon(RecSoonKind Kind, int64_t Deadline) = 0;
  virtual void setRecordingSoonDeadline(int64_t Deadline) = 0;
  virtual void closeRecordingSoon() = 0;

  // The check of a renewed reservation whose disk space is not secured.
  virtual void showReservationCheck(DWORD ReserveID) = 0;

  // The tray icon: Modify says whether the shown icon must be replaced.
  virtual void setTrayIcon(UINT IconId, const std::string &Tooltip, bool Modify) = 0;
  virtual void addTrayIcon(UINT IconId, const std::string &Tooltip) = 0;

  // Arms the wake-up for the next task with Margin seconds to spare.
  virtual void armWakeUp(int Margin) = 0;
  // Refills the main dialog's list when it is open.
  virtual void refillMainList() = 0;
  // The main dialog's stage column of one reservation, when it is open.
  virtual void updateItemStage(DWORD Kind, DWORD ReserveID) = 0;
  // Tries the return to standby after tape deletions.
  virtual void tryReturnToStandby() = 0;
  // "HaveReserve": the number of pending reservations.
  virtual void writeHaveReserve(DWORD Count) = 0;
};

// The default: every notice goes to the log, nothing else happens.
class LoggingServices : public ManagerServices {
public:
  void showNotice(const std::string &Text) override;
  void showErrorNotice(UINT Id) override;
  bool recordingSoonOpen() override { return false; }
  void showRecordingSoon(RecSoonKind, int64_t) override {}
  void setRecordingSoonDeadline(int64_t) override {}
  void closeRecordingSoon() override {}
  void showReservationCheck(DWORD) override {}
  void setTrayIcon(UINT, const std::string &, bool) override {}
  void addTrayIcon(UINT, const std::string &) override {}
  void armWakeUp(int) override {}
  void refillMainList() override {}
  void updateItemStage(DWORD, DWORD) override {}
  void tryReturnToStandby() override {}
  void writeHaveReserve(DWORD) override {}

private:
  CLogFile Log;
};

// The error notice's text of message Id.
std::string errorNoticeText(UINT Id);

} // namespace schedmgr
