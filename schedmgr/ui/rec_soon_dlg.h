// CRecSoonDlg: the notice that a timer recording starts soon, with a
// countdown to the start. Three kinds share the class: 0 plain (140), 1 the
// channel is free to watch until then (162), 2 it is not (159). It closes
// itself 180 s before the start; OK asks the Rostrel window to close it.
// Esc does nothing. The object deletes itself when its window is gone.
#pragma once

#include "schedmgr/ui/host.h"
#include "schedmgr/ui/notice_models.h"

#include "platform/mfc/mfc.h"

#include <optional>

namespace schedmgr::ui {

class CRecSoonDlg : public CDialog {
public:
  static constexpr UINT_PTR CountdownTimer = 41;

  CRecSoonDlg(RostrelHost &Host, int Kind);

  // Opens the notice for the task's time; FALSE (and nothing made) when its
  // deadline has passed or the window could not be made. The object is then
  // the caller's to delete.
  BOOL Show(int64_t TaskTime);
  void SetDeadline(int64_t TaskTime);
  int kind() const { return Kind; }
  int64_t deadline() const { return Countdown ? Countdown->deadline() : 0; }

protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnOK() override;
  void OnCancel() override {}
  void OnClose() override {}
  void OnDestroy() override;
  void PostNcDestroy() override { delete this; }


private:
  void update();

  RostrelHost &Host;
  int Kind;
  std::optional<RecSoonCountdown> Countdown;
  bool Finished = false;
};

// The dialog template of a kind.
UINT recSoonTemplate(int Kind);

} // namespace schedmgr::ui
