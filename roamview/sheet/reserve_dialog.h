// The timer recording dialog (dialog 194): "New Timer Recording" or
// "Modify timer recording" for one ReserveRecord, with its channel, date,
// start and stop times (ReserveTimes keeps their rules) and recording mode.
// It also imports a programme information file into its record before it
// is shown. The dialog's last duration and recording mode are kept in the
// profile ("PrevDuration", "RecMode").
#pragma once

#include "roamview/sheet/reserve_profile.h"
#include "roamview/sheet/reserve_record.h"
#include "roamview/sheet/reserve_times.h"

#include "platform/mfc/mfc.h"

#include <optional>
#include <string>
#include <vector>

namespace roamview::sheet {

// A channel as the application's channel list holds it: the caption the
// combo box shows and the raw text, a comma-separated list of its names.
struct ReserveChannel {
  std::string Caption;
  std::string Raw;
};

// The station part of a channel text: without leading blanks, without its
// first word and the one blank after it.
std::string stationOfChannel(const std::string &Channel);

class CReserveDialog : public CDialog {
public:
  CReserveDialog(ReserveProfile &Profile, std::vector<ReserveChannel> Channels, CWnd *Parent = nullptr);

  ReserveRecord GetRecord() const { return Record; }
  void SetRecord(const ReserveRecord &R) { Record = R; }
  // Fills the record from a programme information file; on failure text
  // 62108 has been shown and false is returned. The caller loads the
  // cached channel list first.
  bool ProgramInfoImport(const std::string &Path);
  bool imported() const { return Imported; }

  // The server timer-recording page's form: the disk-space statics shown.
  void setServerForm(bool On) { ServerForm = On; }
  // The connected server's host name; empty when not connected.
  void setServerHost(std::string Host) { ServerHost = std::move(Host); }

  // What the dialog shows and will store (for the pages and tests).
  const ReserveTimes &times() const { return *Times; }
  DWORD helpContext() const { return HelpContext; }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;

private:
  void fillChannels();
  void selectChannel(const std::string &Channel);
  void fieldChanged(int Id);
  // Writes the model's fields into the controls (without running their
  // change handlers again).
  void showFields();
  void setText(int Id, const std::string &Text);
  int checkedMode() const;
  std::string text(UINT Id) const;

  ReserveProfile &Profile;
  std::vector<ReserveChannel> Channels;
  ReserveRecord Record;
  bool Imported = false;
  bool ServerForm = false;
  std::string ServerHost;
  LANGID Language;
  std::optional<ReserveTimes> Times;
  bool Showing = false;
  DWORD HelpContext = 5000;
};

} // namespace roamview::sheet
