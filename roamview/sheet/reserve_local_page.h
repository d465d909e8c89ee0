// The "My Computer" page of the capsule sheet in its timer-recording mode
// (dialog 192): the recordings kept on this computer, made and modified with
// the timer recording dialog, deleted after a question, and forwarded one at
// a time to the connected server, which then records them; a forwarded
// recording leaves this computer. Once per run, recordings whose start has
// passed are offered for deletion.
#pragma once

#include "roamview/sheet/local_reserves.h"
#include "roamview/sheet/reserve_dialog.h"
#include "roamview/sheet/reserve_dialogs.h"
#include "roamview/sheet/reserve_info_view.h"
#include "roamview/sheet/reserve_server_link.h"

#include "platform/mfc/mfc.h"

#include <functional>
#include <string>
#include <vector>

namespace roamview::sheet {

class CReserveLocalPage : public CPropertyPage {
public:
  using ChannelSource = std::function<std::vector<ReserveChannel>()>;
  // Server may be null (no server client). StartCheck is the program's
  // once-per-run check of passed starts unless a test gives its own.
  CReserveLocalPage(ReserveProfile &Profile, ReserveServerLink *Server, ChannelSource Channels,
                    PassedStartCheck &StartCheck = programStartCheck());

  // The programme-information start: the mode radios are hidden and the
  // next "New..." starts from this file.
  void SetProgramInfo(const std::string &Path);

  const LocalReserves &reserves() const { return Reserves; }
  const CReserveInfoView &infoView() const { return InfoView; }
  // The report of the last forward.
  const std::string &lastReport() const { return LastReport; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg LRESULT OnTransReserve(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSequenceState(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void placeControls();
  void loadAndList();
  void commitAndList();
  void showSelected();
  void updateButtons();
  int selection() const;
  std::string lineText(int Index) const;
  void onNew();
  void onModify();
  void onDelete();
  void onForward();
  void checkPassedStarts();
  bool waitForChannels();

  ReserveProfile &Profile;
  ReserveServerLink *Server;
  ChannelSource Channels;
  LocalReserves Reserves;
  PassedStartCheck &StartCheck;
  CReserveInfoView InfoView;
  bool ModeSwitchArmed = false;
  bool ChannelsReady = true;
  bool ProgramInfoMode = false;
  std::string ProgramInfoPath;
  CReserveCountDialog *Counting = nullptr;
  int ForwardIndex = -1;
  std::string LastReport;
};

// A time of a record as the pages show it: text 62006's pattern (%m %d %Y
// %I %M %p %H %%) in local time.
std::string formatRecordTime(const std::string &Pattern, uint32_t Seconds);

} // namespace roamview::sheet
