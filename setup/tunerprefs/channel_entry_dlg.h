// ChannelEntryDialog: one entry of the channel list, a view of
// ChannelEntryModel, with the auto-tune worker for countries that tune by
// frequency. The entry is the caller's copy; it changes only after OK.
#pragma once

#include "setup/tunerprefs/auto_tune_worker.h"
#include "setup/tunerprefs/channel_entry_model.h"

#include "platform/mfc/mfc.h"

namespace tunerprefs {

class ChannelEntryDialog : public CDialog {
public:
  ChannelEntryDialog(TunerPrefsApp &App, const ChannelEntry &Entry, UINT Template, CWnd *Parent = nullptr);

  const ChannelEntry &entry() const { return Model.entry(); }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  afx_msg void OnInputChange();
  afx_msg void OnChannelChange();
  afx_msg void OnButtonChange();
  afx_msg void OnFrequencyChange();
  afx_msg void OnFrequencyStep(NMHDR *Header, LRESULT *Result);
  afx_msg void OnScanUp();
  afx_msg void OnScanDown();
  afx_msg void OnAutoTune();
  afx_msg LRESULT OnScanShow(WPARAM Hz, LPARAM);
  afx_msg LRESULT OnScanEnded(WPARAM Hz, LPARAM);
  void OnDestroy() override;
  afx_msg BOOL OnHelpInfo(HELPINFO *Info);

  DECLARE_MESSAGE_MAP()

private:
  void fill(int Control, const std::vector<std::string> &Items, int Selected);
  int selectionOf(int Control) const;
  void showFrequencyText();
  void showState();

  ChannelEntryModel Model;
  AutoTuneWorker Worker;
  std::string Caption;
  // Set while the dialog writes the frequency edit itself.
  bool SettingText = false;
};

} // namespace tunerprefs
