/*
 * Keeps the converter's stored settings in step with the controls that show them. The panels read
 * the profile through CConverterWnd and write it as soon as a choice is made, so the main window
 * finds the new value the next time it asks. Commands that both panels share go through
 * commonButton(); the full panel handles its settings in OnCommand() and runs the output dialog
 * from chooseOutput(). The start-up notice stands apart and saves its own choice in Finish().
 */
#include "mpegdown/app/converter_panels.h"

#include "mpegdown/app/converter_wnd.h"
#include "mpegdown/engine/command_line.h"
#include "mpegdown/res/resource_ids.h"
#include "platform/shell/shell.h"

namespace mpegdown {

namespace {

constexpr UINT_PTR kBootTimer = 312;
constexpr UINT kBootMs = 5000;
constexpr int kFolderChars = 1024;

std::string loadText(UINT Id) {
  CString Text;
  Text.LoadString(Id);
  return Text.GetString();
}

// The text a panel shows for one kind of request's output.
std::string targetText(CConverterWnd &Main, const OutputKeys &Keys) {
  // Without a stored value the output counts as 1, a folder, and that folder falls back to the
  // documents folder.
  if (Main.profileInt(Keys.Output, 1) == 0)
    return loadText(res::VideoCapsule);
  return Main.profileString(Keys.Folder, Main.documentsFolder());
}

void switchPanels(CConverterWnd &Main, int Mode) {
  // The mode is stored before the message goes out because ApplyWindowMode() reads it back from
  // the profile. Posting lets the clicked button's handler return before its panel is hidden.
  AfxGetApp()->WriteProfileInt("Settings", "WindowMode", Mode);
  Main.PostMessage(converterMessages().WindowModeChange, 0, 0);
}

// The panels' own buttons: hide, exit and switch; true when handled.
bool commonButton(CConverterWnd &Main, UINT Id, int SwitchTo) {
  switch (Id) {
  case res::PanelMinimize:
    Main.HandleCommand(res::CmdMinimize);
    return true;
  case res::PanelExit:
    if (CWnd *Frame = AfxGetMainWnd())
      Frame->PostMessage(WM_COMMAND, res::CmdExit, 0);
    return true;
  case res::PanelSwitch:
    switchPanels(Main, SwitchTo);
    return true;
  default:
    return false;
  }
}

} // namespace

CConverterPanel::CConverterPanel(CConverterWnd &Main) : Main(Main) {}

BOOL CConverterPanel::CreateIn(CWnd *Parent) { return CDialog::Create(res::FullPanel, Parent); }

BOOL CConverterPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  if (Main.automaticAvailable()) {
    CheckDlgButton(res::AutoCheck, Main.profileInt("EnableAuto", 0) ? BST_CHECKED : BST_UNCHECKED);
  } else {
    // The box is cleared on screen only; the stored EnableAuto value stays as it was.
    CheckDlgButton(res::AutoCheck, BST_UNCHECKED);
    if (CWnd *Box = GetDlgItem(res::AutoCheck))
      Box->EnableWindow(FALSE);
  }
  CheckDlgButton(res::LogonCheck, LogonStartSet() ? BST_CHECKED : BST_UNCHECKED);
  Refresh();
  // The accelerators come from the program itself, as its icons do; from
  // the resource library only when the program carries none (as when the
  // panel runs inside another program).
  Accelerators = LoadAccelerators(AfxGetInstanceHandle(), MAKEINTRESOURCE(res::MainFrame));
  if (!Accelerators)
    Accelerators = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(res::MainFrame));
  return TRUE;
}

void CConverterPanel::Refresh() {
  SetDlgItemText(res::DDTarget, targetText(Main, kManualOutput).c_str());
  SetDlgItemText(res::AutoTarget, targetText(Main, kAutomaticOutput).c_str());
  applyEnabling();
}

void CConverterPanel::applyEnabling() {
  const BOOL On = IsDlgButtonChecked(res::AutoCheck) == BST_CHECKED;
  for (int Id : {res::AutoLabel, res::AutoTarget, res::AutoSetting})
    if (CWnd *Item = GetDlgItem(Id))
      Item->EnableWindow(On);
}

BOOL CConverterPanel::PreTranslateMessage(MSG *Msg) {
  // Runs before the dialog's own key handling, which might use up the key. A match comes back to
  // OnCommand() as WM_COMMAND with 1 in the high word and no control handle.
  if (Accelerators && ::TranslateAccelerator(GetSafeHwnd(), Accelerators, Msg))
    return TRUE;
  return CDialog::PreTranslateMessage(Msg);
}

void CConverterPanel::chooseOutput(const OutputKeys &Keys, int TextId, int ButtonId) {
  COutputSettingsDlg Dialog(this, Main.profileInt(Keys.Output, 1),
                            Main.profileString(Keys.Folder, Main.documentsFolder()));
  if (Dialog.DoModal() == IDOK) {
    AfxGetApp()->WriteProfileInt("Settings", Keys.Output, Dialog.Output);
    // Choosing the capsule, 0, leaves the stored folder alone, so it is offered again the next
    // time the dialog opens.
    if (Dialog.Output == 1)
      AfxGetApp()->WriteProfileString("Settings", Keys.Folder, Dialog.Folder.c_str());
    SetDlgItemText(TextId, targetText(Main, Keys).c_str());
  }
  if (CWnd *Button = GetDlgItem(ButtonId))
    GotoDlgCtrl(Button);
}

BOOL CConverterPanel::OnCommand(WPARAM W, LPARAM L) {
  const UINT Id = LOWORD(W);
  // Menu and accelerator commands have no control handle in L and 0 or 1 in the high word; a panel
  // button's click carries its handle and skips this test. PanelExit is held back so that
  // commonButton() handles it.
  if (L == 0 && HIWORD(W) <= 1 && Id != res::PanelExit && Main.HandleCommand(Id))
    return TRUE; // an accelerator of the main window's
  if (commonButton(Main, Id, 1))
    return TRUE;
  switch (Id) {
  case res::DDSetting:
    chooseOutput(kManualOutput, res::DDTarget, res::DDSetting);
    return TRUE;
  case res::AutoSetting:
    chooseOutput(kAutomaticOutput, res::AutoTarget, res::AutoSetting);
    return TRUE;
  case res::AutoCheck:
    // Takes effect at once: OnRecordingStart() in the main window reads EnableAuto for each
    // recording.
    AfxGetApp()->WriteProfileInt("Settings", "EnableAuto", IsDlgButtonChecked(res::AutoCheck) == BST_CHECKED);
    applyEnabling();
    return TRUE;
  case res::LogonCheck:
    if (IsDlgButtonChecked(res::LogonCheck) == BST_CHECKED) {
      char Module[MAX_PATH] = {};
      GetModuleFileName(nullptr, Module, sizeof Module);
      WriteLogonStart(Module);
    } else {
      DeleteLogonStart();
    }
    return TRUE;
  default:
    return CDialog::OnCommand(W, L);
  }
}

CConverterMiniPanel::CConverterMiniPanel(CConverterWnd &Main) : Main(Main) {}

BOOL CConverterMiniPanel::CreateIn(CWnd *Parent) { return CDialog::Create(res::MiniPanel, Parent); }

BOOL CConverterMiniPanel::OnCommand(WPARAM W, LPARAM L) {
  if (commonButton(Main, LOWORD(W), 0))
    return TRUE;
  return CDialog::OnCommand(W, L);
}

COutputSettingsDlg::COutputSettingsDlg(CWnd *Parent, int Output, const std::string &Folder)
    : CDialog(res::OutputDialog, Parent), Output(Output), Folder(Folder) {}

BOOL COutputSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CheckRadioButton(res::OutputCapsuleRadio, res::OutputFileRadio,
                   Output == 1 ? res::OutputFileRadio : res::OutputCapsuleRadio);
  SetDlgItemText(res::FolderEdit, Folder.c_str());
  applyEnabling();
  return TRUE;
}

void COutputSettingsDlg::applyEnabling() {
  const BOOL File = IsDlgButtonChecked(res::OutputFileRadio) == BST_CHECKED;
  for (int Id : {res::FolderLabel, res::FolderEdit, res::BrowseButton})
    if (CWnd *Item = GetDlgItem(Id))
      Item->EnableWindow(File);
}

std::string ResolveFolderShortcut(const std::string &Path) {
  if (!tavisk::shell::isShortcut(Path.c_str()))
    return Path;
  char Target[MAX_PATH * 2] = {};
  if (!tavisk::shell::resolveShortcut(Path.c_str(), Target, sizeof Target))
    return Path;
  const DWORD Attributes = GetFileAttributes(Target);
  // A failed query returns all bits set, which would pass the directory test too, so it is ruled
  // out first. A missing target or a shortcut to a file thus gives back Path.
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) ? Target : Path;
}

namespace {

int CALLBACK selectStart(HWND Browser, UINT Message, LPARAM, LPARAM Start) {
  // The browser exists by then and can take a selection; TRUE says that Start is a path string and
  // not an item list.
  if (Message == BFFM_INITIALIZED)
    ::SendMessage(Browser, BFFM_SETSELECTION, TRUE, Start);
  return 0;
}

} // namespace

void COutputSettingsDlg::browse() {
  // Current and Title must live until SHBrowseForFolder() returns, since Info holds only pointers
  // to them.
  char Current[kFolderChars + 1] = {};
  GetDlgItemText(res::FolderEdit, Current, kFolderChars);
  const std::string Title = loadText(res::PickFolderTitle);
  char Display[MAX_PATH] = {};
  BROWSEINFO Info{};
  Info.hwndOwner = GetSafeHwnd();
  Info.pszDisplayName = Display;
  Info.lpszTitle = Title.c_str();
  Info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  Info.lpfn = selectStart;
  Info.lParam = LPARAM(Current);
  PIDLIST_ABSOLUTE Chosen = SHBrowseForFolder(&Info);
  if (!Chosen)
    return;
  char Path[MAX_PATH] = {};
  if (SHGetPathFromIDList(Chosen, Path))
    SetDlgItemText(res::FolderEdit, ResolveFolderShortcut(Path).c_str());
  // The item list belongs to the caller and is freed even when it has no file system path.
  ILFree(Chosen);
}

BOOL COutputSettingsDlg::OnCommand(WPARAM W, LPARAM L) {
  switch (LOWORD(W)) {
  case res::OutputCapsuleRadio:
  case res::OutputFileRadio:
    // The radio pair is set first because applyEnabling() reads the new state from the buttons.
    CheckRadioButton(res::OutputCapsuleRadio, res::OutputFileRadio, LOWORD(W));
    applyEnabling();
    return TRUE;
  case res::BrowseButton:
    browse();
    return TRUE;
  default:
    return CDialog::OnCommand(W, L);
  }
}

void COutputSettingsDlg::OnOK() {
  // Runs only on OK, so a cancelled dialog leaves Output and Folder as the constructor set them;
  // chooseOutput() reads them after DoModal().
  Output = IsDlgButtonChecked(res::OutputFileRadio) == BST_CHECKED ? 1 : 0;
  CString Text;
  GetDlgItemText(res::FolderEdit, Text);
  Folder = Text.GetString();
  CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CBootMessageDlg, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CBootMessageDlg::CreateFor(CWnd *Owner) {
  if (!CDialog::Create(res::BootDialog, Owner))
    return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CBootMessageDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(res::BootText1058, loadText(res::BootText).c_str());
  CenterWindow();
  SetTimer(kBootTimer, kBootMs, nullptr);
  return TRUE;
}

void CBootMessageDlg::Finish() {
  // Timer, OK, Cancel and window destruction can each end up here, and the flag lets the first one
  // alone save the choice. A checked box stores 0, and the main window then creates no notice at
  // the next start.
  if (Finished || !GetSafeHwnd())
    return;
  Finished = true;
  KillTimer(kBootTimer);
  ShowWindow(SW_HIDE);
  AfxGetApp()->WriteProfileInt("Settings", "BootMsg", IsDlgButtonChecked(res::BootCheck) == BST_CHECKED ? 0 : 1);
}

void CBootMessageDlg::OnTimer(UINT_PTR Id) {
  if (Id == kBootTimer)
    Finish();
}

void CBootMessageDlg::OnDestroy() {
  // Finish() comes first, while the check box still exists to be read.
  Finish();
  CDialog::OnDestroy();
}

} // namespace mpegdown
