// CConnectDialog: asks for the server to connect to and its password. It
// offers the computers that answered the last server search, the recent
// servers among them first; a recent server's kept password fills itself
// in. After a successful connection the server goes to the top of the
// recent list and, when the box is ticked, becomes the automatic connection
// of the next start.
//
// Passwords are kept only as the server key derived from them: the key
// logs in as the password would, so nothing readable is stored, and a value
// still stored in the clear from before works the same way.
#pragma once

#include "platform/mfc/mfc.h"

#include <array>
#include <string>
#include <vector>

namespace roamview {

inline constexpr int RecentServerCount = 5;

struct RecentServer {
  std::string Name, Password;
};
using RecentServers = std::array<RecentServer, RecentServerCount>;

// The list after connecting to Name: it first, then the old entries
// without it in their order (empty slots kept in place); the last entry
// drops out when Name was not among them.
RecentServers RecentAfterConnect(const RecentServers &Old, const RecentServer &Connected);

// The names the combo box offers: the recent names that answered the
// search (compared in upper case), then the other answers.
std::vector<std::string> OfferedComputers(const RecentServers &Recent, const std::vector<std::string> &Answers);

// What a stored password value gives to the login: the key itself.
std::string ReadStoredPassword(const std::string &Stored);

class CConnectDialog : public CDialog {
public:
  CConnectDialog(CWnd *Parent, const std::vector<std::string> &BrowseAnswers);

  void HideAutoConnectCheck() { ShowAutoCheck = false; }
  const std::string &ComputerName() const { return Computer; }
  // The password as the login takes it (a server key once it was kept).
  const std::string &Password() const { return Secret; }
  // Records the connected server in the profile; called once Connect worked.
  void SaveHistory();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnSelectComputer();
  afx_msg void OnEditComputer();
  afx_msg void OnHelpButton();
  DECLARE_MESSAGE_MAP()

private:
  void fillPasswordFor(const std::string &Name, bool ClearOtherwise);
  std::string comboText() const;

  std::vector<std::string> Answers;
  RecentServers Recent;
  std::string Computer, Secret;
  // The kept key filled into the field, and the text the field then shows.
  std::string FilledKey, FilledText;
  bool AutoChecked = false, ShowAutoCheck = true;
};

} // namespace roamview
