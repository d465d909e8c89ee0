// The capsule page of this computer (dialog 190): the capsules lying as
// file sets in a folder chosen from a history of five or browsed for, the
// selected one's information, and what can be done with it: play or resume
// it, delete its files, copy it to the connected server.
#pragma once

#include "roamview/sheet/busy_timer.h"
#include "roamview/sheet/capsule_info_view.h"
#include "roamview/sheet/local_capsules.h"
#include "roamview/sheet/reserve_profile.h"
#include "roamview/sheet/server_capsule_link.h"

#include "platform/mfc/mfc.h"

#include <optional>
#include <vector>

namespace roamview::sheet {

// What the page needs of the application and of the server client.
class LocalCapsuleHost {
public:
  virtual ~LocalCapsuleHost() = default;
  virtual bool componentsReady() const = 0;
  virtual bool isConnected() const = 0;
  virtual uint32_t functionMask() const = 0;
  virtual void setOwner(HWND Owner) = 0;
  // The upload (completion 1400 with 1 done or 0 no space on the server);
  // false when refused at once.
  virtual bool copyToServer(int32_t Quality, const std::string &Name, const std::string &BasePath) = 0;
  // The local capsule open in the player ("" for none).
  virtual std::string openSource() const = 0;
  // The page chose a capsule to play.
  virtual void choosePlay(const ServerPlayChoice &Choice) = 0;
  virtual std::string demoFolder() const = 0;
  virtual std::string documentsFolder() const = 0;
  virtual std::optional<std::string> qualityCaption(int32_t Quality) const = 0;
};

class CLocalPage : public CPropertyPage {
public:
  CLocalPage(ReserveProfile &Profile, LocalCapsuleHost &Host);
  ~CLocalPage() override;

  const std::vector<LocalCapsule> &listed() const { return Listed; }
  const CCapsuleInfoView &infoView() const { return InfoView; }
  bool waiting() const { return Waiting; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnTimer(UINT_PTR Id);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnSequenceState(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void placeControls();
  void fillFolders();
  void saveHistory();
  void listFolder();
  void updateButtons();
  int selection() const;
  void play(bool Resume);
  void deleteSelected();
  void forwardToServer();
  void browse();
  void setWaiting(bool On);

  ReserveProfile &Profile;
  LocalCapsuleHost &Host;
  CCapsuleInfoView InfoView;
  std::optional<BusyTimer> Timer;
  std::vector<LocalCapsule> Listed;
  bool Waiting = false;
  bool ModeSwitchArmed = false;
  HWND FocusBefore = nullptr;
};

} // namespace roamview::sheet
