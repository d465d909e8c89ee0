// The capsule page of the connected server (dialog 191): its cabinets and
// the capsules the server's function mask lets it list, the selected
// capsule's information, and what can be done with it: play or resume it,
// delete it, copy it to this computer. Each request makes the page busy
// (disabled, 30 seconds at most) until its completion code arrives.
#pragma once

#include "roamview/sheet/busy_timer.h"
#include "roamview/sheet/capsule_info_view.h"
#include "roamview/sheet/server_capsule_link.h"
#include "roamview/sheet/server_entries.h"

#include "platform/mfc/mfc.h"

#include <functional>
#include <optional>
#include <vector>

namespace roamview::sheet {

class CServerPage : public CPropertyPage {
public:
  explicit CServerPage(ServerCapsuleLink &Link);
  ~CServerPage() override;

  bool ready() const { return Ready; }
  const CCapsuleInfoView &infoView() const { return InfoView; }
  // The capsules listed for the selected cabinet, in list order.
  const std::vector<CapsuleEntry> &listed() const { return Listed; }
  // How many times the capsule list was filled (for measurements).
  int listings() const { return Listings; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnTimer(UINT_PTR Id);
  afx_msg LRESULT OnSequenceState(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void placeControls();
  void becomeBusy();
  void becomeReady();
  void passToSheet(int Code);
  void endSheet();
  void message(UINT Id, UINT Type = MB_OK | MB_ICONEXCLAMATION);
  void listsArrived();
  void cabinetSelected();
  void capsuleSelected();
  void updateButtons();
  const CapsuleEntry *selectedCapsule() const;
  std::string localName(int32_t Id) const;
  void play(bool Resume);
  void deleteSelected();
  void forwardHere();
  void refresh();

  ServerCapsuleLink &Link;
  CCapsuleInfoView InfoView;
  std::optional<BusyTimer> Timer;
  bool Ready = true;
  bool InfoReceived = false;
  bool ModeSwitchArmed = false;
  HWND FocusBefore = nullptr;
  std::vector<CapsuleEntry> Listed;
  int Listings = 0;
};

} // namespace roamview::sheet
