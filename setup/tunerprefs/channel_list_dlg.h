// ChannelListDialog: the channel list of the call, a view of
// ChannelListModel. The list view is driven through its own messages.
#pragma once

#include "setup/tunerprefs/channel_list_model.h"

#include "platform/mfc/mfc.h"

namespace tunerprefs {

class ChannelListDialog : public CDialog {
public:
  explicit ChannelListDialog(TunerPrefsApp &App, CWnd *Parent = nullptr);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

  afx_msg void OnAdd();
  afx_msg void OnEdit();
  afx_msg void OnDelete();
  afx_msg void OnUp();
  afx_msg void OnDown();
  afx_msg void OnListClick(NMHDR *Header, LRESULT *Result);
  afx_msg void OnListDoubleClick(NMHDR *Header, LRESULT *Result);
  afx_msg void OnListItemChanged(NMHDR *Header, LRESULT *Result);
  afx_msg BOOL OnHelpInfo(HELPINFO *Info);

  DECLARE_MESSAGE_MAP()

private:
  bool editEntry(ChannelEntry &Entry);
  void fillList();
  void showSelection();
  void updateButtons();
  std::vector<int> listSelection() const;
  LRESULT list(UINT Message, WPARAM W = 0, LPARAM L = 0) const;

  TunerPrefsApp &App;
  ChannelListModel Model;
  // Selection changes the dialog makes itself are not the user's.
  bool Filling = false;
};

} // namespace tunerprefs
