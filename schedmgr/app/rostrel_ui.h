// What the manager window shows: notices, message boxes, the main dialog,
// the recording-soon notice, the reservation check and the power dialogs.
// The window decides when; an implementation of this interface decides how.
// PlainRostrelUi, the default, shows message boxes and writes every notice
// to the log; the program's dialogs replace it.
#pragma once

#include "schedmgr/sched/manager_services.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>

namespace schedmgr {

class RostrelUi {
public:
  virtual ~RostrelUi() = default;

  // A modeless notice window; Hand shows the hand icon (error notices).
  virtual void notice(const std::string &Text, bool Hand) = 0;
  // The same, shown modally.
  virtual void modalNotice(const std::string &Text) = 0;
  // A message box owned by Owner; its answer.
  virtual int messageBox(HWND Owner, const std::string &Text, const std::string &Caption, UINT Style) = 0;

  // The main dialog.
  virtual bool mainDialogOpen() = 0;
  virtual HWND mainDialogWindow() = 0;
  virtual void openMainDialog() = 0;
  virtual void closeMainDialog() = 0;
  virtual void refillMainList() = 0;
  virtual void updateItemStage(DWORD Kind, DWORD ReserveID) = 0;

  // The recording-soon notice.
  virtual bool recordingSoonOpen() = 0;
  virtual void showRecordingSoon(RecSoonKind Kind, int64_t Deadline) = 0;
  virtual void setRecordingSoonDeadline(int64_t Deadline) = 0;
  virtual void closeRecordingSoon() = 0;

  // The check of a renewed reservation without secured disk space.
  virtual void showReservationCheck(DWORD ReserveID) = 0;

  // The power settings (modal): Mode is 1 standby, 0 hibernate; false when
  // cancelled. HardwareZero: the capture hardware answers 0 to its query.
  virtual bool powerSettings(int &Mode, bool HardwareZero) = 0;
  // The standby confirmation (modeless); it posts ID_RM_POWER_ACTION when
  // confirmed.
  virtual void standbyDialog() = 0;
};

class PlainRostrelUi : public RostrelUi {
public:
  void notice(const std::string &Text, bool Hand) override;
  void modalNotice(const std::string &Text) override;
  int messageBox(HWND Owner, const std::string &Text, const std::string &Caption, UINT Style) override;
  bool mainDialogOpen() override { return false; }
  HWND mainDialogWindow() override { return nullptr; }
  void openMainDialog() override {}
  void closeMainDialog() override {}
  void refillMainList() override {}
  void updateItemStage(DWORD, DWORD) override {}
  bool recordingSoonOpen() override { return false; }
  void showRecordingSoon(RecSoonKind, int64_t) override {}
  void setRecordingSoonDeadline(int64_t) override {}
  void closeRecordingSoon() override {}
  void showReservationCheck(DWORD) override {}
  bool powerSettings(int &, bool) override { return false; }
  void standbyDialog() override {}

private:
  CLogFile Log;
};

} // namespace schedmgr
