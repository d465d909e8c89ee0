/*
 * Asks for a server and its password and keeps the servers last connected to in the profile.
 * OnInitDialog loads them into Recent and fills the combo box; a selection or an edit then looks
 * up the kept key and puts a mask in the password field. OnOK turns the field back into the kept
 * key or the typed text, and SaveHistory builds on what OnOK stored, so it has to come after it.
 */
#include "roamview/app/connect_dialog.h"

#include "roamview/app/player_app.h"
#include "roamview/res/resource_ids.h"

#include "common/secret_digest.h"

#include <algorithm>
#include <cctype>

namespace roamview {
namespace {

constexpr int PasswordLimit = 16;
constexpr UINT ConnectHelpId = 3000;

std::string upper(std::string Text) {
  for (char &C : Text)
    C = char(std::toupper(static_cast<unsigned char>(C)));
  return Text;
}

std::string slotName(const char *Prefix, int Slot) { return Prefix + std::to_string(Slot); }

// The password field never shows a kept key: it shows as many masked
// characters as a password may have.
std::string maskedStandIn() { return std::string(PasswordLimit, '*'); }

} // namespace

RecentServers RecentAfterConnect(const RecentServers &Old, const RecentServer &Connected) {
  RecentServers New{};
  New[0] = Connected;
  size_t Slot = 1;
  for (const RecentServer &Entry : Old) {
    if (Slot == New.size())
      break;
    // With A, B, C, D, E stored, connecting to C gives C, A, B, D, E, and connecting to F gives F,
    // A, B, C, D. An empty slot is never taken for a duplicate; it is copied and uses up a place.
    if (!Entry.Name.empty() && Entry.Name == Connected.Name)
      continue;
    New[Slot++] = Entry;
  }
  return New;
}

std::vector<std::string> OfferedComputers(const RecentServers &Recent, const std::vector<std::string> &Answers) {
  std::vector<std::string> Offered;
  for (const RecentServer &Entry : Recent) {
    // The first empty slot ends the recent list; entries behind it are not offered.
    if (Entry.Name.empty())
      break;
    // Just the recent name is raised, so the answers have to be in upper case already to match.
    const std::string Upper = upper(Entry.Name);
    if (std::find(Answers.begin(), Answers.end(), Upper) != Answers.end() &&
        std::find(Offered.begin(), Offered.end(), Entry.Name) == Offered.end())
      Offered.push_back(Entry.Name);
  }
  for (const std::string &Answer : Answers)
    if (std::find(Offered.begin(), Offered.end(), Answer) == Offered.end())
      Offered.push_back(Answer);
  return Offered;
}

// An empty value stays empty, so a server without a password gets no derived key. The callers also
// pass values that are keys already, which relies on deriveServerKey leaving a key as it is.
std::string ReadStoredPassword(const std::string &Stored) {
  return Stored.empty() ? Stored : tavisk::deriveServerKey(Stored);
}

BEGIN_MESSAGE_MAP(CConnectDialog, CDialog)
ON_CBN_SELCHANGE(res::ConnectComputer, &CConnectDialog::OnSelectComputer)
ON_CBN_EDITCHANGE(res::ConnectComputer, &CConnectDialog::OnEditComputer)
ON_BN_CLICKED(res::HelpCommand, &CConnectDialog::OnHelpButton)
END_MESSAGE_MAP()

CConnectDialog::CConnectDialog(CWnd *Parent, const std::vector<std::string> &BrowseAnswers)
    : CDialog(res::ConnectDialog, Parent), Answers(BrowseAnswers) {
  // MFC's own help command adds HID_BASE_RESOURCE to this id, as OnHelpButton does, so both lead
  // to the same topic.
  m_nIDHelp = ConnectHelpId;
}

BOOL CConnectDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CPlayerApp &App = thePlayer();
  for (int Slot = 0; Slot < RecentServerCount; ++Slot) {
    Recent[Slot].Name = App.GetProfileString(SettingsSection, slotName("SERVER", Slot).c_str(), "");
    Recent[Slot].Password = App.GetProfileString(SettingsSection, slotName("PASSWD", Slot).c_str(), "");
  }
  SendDlgItemMessage(res::ConnectPassword, EM_LIMITTEXT, PasswordLimit, 0);
  CComboBox *Combo = static_cast<CComboBox *>(GetDlgItem(res::ConnectComputer));
  for (const std::string &Name : OfferedComputers(Recent, Answers))
    Combo->AddString(Name.c_str());
  // With nothing to choose from, OK stays off until OnEditComputer sees some text.
  if (Combo->GetCount() == 0) {
    GetDlgItem(IDOK)->EnableWindow(FALSE);
  } else {
    Combo->SetCurSel(0);
    // SetCurSel sends no CBN_SELCHANGE, so the handler is called directly to fill in the password
    // of the first name.
    OnSelectComputer();
  }
  AutoChecked = !App.GetProfileString(SettingsSection, "AutoConnectSrv", "").IsEmpty();
  CheckDlgButton(res::ConnectAutoCheck, AutoChecked ? BST_CHECKED : BST_UNCHECKED);
  GetDlgItem(res::ConnectAutoCheck)->ShowWindow(ShowAutoCheck ? SW_SHOW : SW_HIDE);
  return TRUE;
}

std::string CConnectDialog::comboText() const {
  CComboBox *Combo = static_cast<CComboBox *>(GetDlgItem(res::ConnectComputer));
  const int Selected = Combo->GetCurSel();
  CString Text;
  // The list is asked just when an item is selected but the edit field is empty; otherwise the
  // edit text counts, as the user may have changed it since the selection.
  if (Selected >= 0 && Combo->GetWindowTextLength() == 0)
    Combo->GetLBText(Selected, Text);
  else
    Combo->GetWindowText(Text);
  return std::string(Text);
}

// The name must match exactly, case included. Without a match a selection clears the field and the
// kept key, while an edit leaves both, so a password already typed survives further typing in the
// name.
void CConnectDialog::fillPasswordFor(const std::string &Name, bool ClearOtherwise) {
  for (const RecentServer &Entry : Recent) {
    if (Entry.Name.empty() || Entry.Name != Name)
      continue;
    FilledKey = ReadStoredPassword(Entry.Password);
    // FilledText remembers what the field shows, so that OnOK can tell an untouched mask from
    // typed text.
    FilledText = FilledKey.empty() ? std::string() : maskedStandIn();
    SetDlgItemText(res::ConnectPassword, FilledText.c_str());
    return;
  }
  if (!ClearOtherwise)
    return;
  FilledKey.clear();
  FilledText.clear();
  SetDlgItemText(res::ConnectPassword, "");
}

void CConnectDialog::OnSelectComputer() {
  CComboBox *Combo = static_cast<CComboBox *>(GetDlgItem(res::ConnectComputer));
  CString Name;
  // During CBN_SELCHANGE the edit field still holds the old text, so the name comes from the list.
  if (Combo->GetCurSel() >= 0)
    Combo->GetLBText(Combo->GetCurSel(), Name);
  fillPasswordFor(std::string(Name), true);
  GetDlgItem(IDOK)->EnableWindow(TRUE);
}

void CConnectDialog::OnEditComputer() {
  CString Text;
  GetDlgItem(res::ConnectComputer)->GetWindowText(Text);
  fillPasswordFor(std::string(Text), false);
  GetDlgItem(IDOK)->EnableWindow(!Text.IsEmpty());
}

void CConnectDialog::OnHelpButton() { thePlayer().WinHelp(HID_BASE_RESOURCE + ConnectHelpId, HELP_CONTEXT); }

void CConnectDialog::OnOK() {
  // The fields are read before the base class ends the dialog, because the accessors and
  // SaveHistory work after the controls are gone.
  Computer = comboText();
  CString Typed;
  GetDlgItemText(res::ConnectPassword, Typed);
  // The masked stand-in left as it was means the kept key.
  Secret = !FilledKey.empty() && std::string(Typed) == FilledText ? FilledKey : std::string(Typed);
  AutoChecked = IsDlgButtonChecked(res::ConnectAutoCheck) == BST_CHECKED;
  CDialog::OnOK();
}

void CConnectDialog::SaveHistory() {
  CPlayerApp &App = thePlayer();
  const std::string Key = ReadStoredPassword(Secret);
  const RecentServers New = RecentAfterConnect(Recent, RecentServer{Computer, Key});
  // Empty slots are written too, so that no earlier value remains behind in the profile.
  for (int Slot = 0; Slot < RecentServerCount; ++Slot) {
    App.WriteProfileString(SettingsSection, slotName("SERVER", Slot).c_str(), New[Slot].Name.c_str());
    App.WriteProfileString(SettingsSection, slotName("PASSWD", Slot).c_str(), New[Slot].Password.c_str());
  }
  if (!ShowAutoCheck || !AutoChecked)
    return;
  App.WriteProfileString(SettingsSection, "AutoConnectSrv", Computer.c_str());
  App.WriteProfileString(SettingsSection, "AutoConnectPsw", Key.c_str());
}

} // namespace roamview
