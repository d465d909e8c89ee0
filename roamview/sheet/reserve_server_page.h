// The timer-recording page of the connected server (dialog 193): the
// server's timer recordings with the selected one's information, their
// delete after a question, and "New..." in the dialog's server form.
#pragma once

#include "roamview/sheet/local_reserves.h"
#include "roamview/sheet/reserve_dialog.h"
#include "roamview/sheet/reserve_dialogs.h"
#include "roamview/sheet/reserve_info_view.h"
#include "roamview/sheet/reserve_server_link.h"

#include "platform/mfc/mfc.h"

#include <optional>
#include <string>
#include <vector>

namespace roamview::sheet {

// One entry of the server's list: "%d %d S=%d/%d/%d,%d:%d E=%d/%d/%d,%d:%d N=<name>".
struct ServerReserveEntry {
  int32_t ReserveId = 0, CapsuleId = 0;
  int Start[5] = {}, End[5] = {}; // year, month, day, hour, minute
  std::string Name;
};
std::optional<ServerReserveEntry> parseServerReserve(const std::string &Text);
// The recording mode's text for a capsule's quality code (262, 263, 264), 0 for none.
unsigned qualityTextId(int32_t Quality);

class CReserveServerPage : public CPropertyPage {
public:
  using ChannelSource = std::function<std::vector<ReserveChannel>()>;
  CReserveServerPage(ReserveProfile &Profile, ServerReserveLink &Link, ChannelSource Channels);

  void SetProgramInfo(const std::string &Path);
  const std::vector<ServerReserveEntry> &listed() const { return Listed; }
  const CReserveInfoView &infoView() const { return InfoView; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnSequenceState(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDeleteServerReserve(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void reload();
  void fillList();
  void selectionChanged();
  int selection() const;
  void showInformation();
  void onDelete();
  void onNew();

  ReserveProfile &Profile;
  ServerReserveLink &Link;
  ChannelSource Channels;
  CReserveInfoView InfoView;
  std::vector<ServerReserveEntry> Listed;
  bool ModeSwitchArmed = false;
  bool ProgramInfoMode = false;
  std::string ProgramInfoPath;
  CReserveDeleteCountDialog *Deleting = nullptr;
};

} // namespace roamview::sheet
