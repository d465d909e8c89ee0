// CReserveInfoDlg: the reservation a programme information file describes,
// shown before any page: whether it can be stored as it is (the status),
// and the user's choice to store it, give up, or change it in the pages.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace schedwiz {

class CRwSheet;

enum InfoChoice : int { InfoStore = 0, InfoGiveUp = 1, InfoEdit = 2 };

class CReserveInfoDlg : public CDialog {
public:
  explicit CReserveInfoDlg(CRwSheet &Sheet);
  int choice() const { return Choice; }
  // The string id of the status shown, and whether OK was offered.
  UINT status() const { return Status; }
  bool storable() const { return Storable; }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  // Decides the status; may move the end of a too-short programme and
  // switch an unknown channel to the default one.
  std::string decideStatus();

  CRwSheet &Sheet;
  int Choice = InfoGiveUp;
  UINT Status = 0;
  bool Storable = false;
};

} // namespace schedwiz
