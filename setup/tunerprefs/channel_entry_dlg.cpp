/*
 * Shows one channel entry in a dialog, turns control events into calls on Model, and copies the
 * model's state back to the controls through showState or showFrequencyText. OnInitDialog starts
 * the worker and the model before it fills the lists, because the lists show what Model.start has
 * prepared. During a scan the worker steps the model on its own thread, and its posted messages
 * bring the results back to the dialog's thread. OnDestroy ends the scan and the worker while the
 * window and the model still exist.
 */
#include "setup/tunerprefs/channel_entry_dlg.h"

#include "setup/tunerprefs/dialog_text.h"
#include "setup/tunerprefs/help.h"
#include "setup/tunerprefs/resource_ids.h"

#include "platform/comctl/comctl.h"

namespace tunerprefs {

namespace {
constexpr int FrequencyChars = 6;
} // namespace

BEGIN_MESSAGE_MAP(ChannelEntryDialog, CDialog)
  ON_CBN_SELCHANGE(IdcInput, &ChannelEntryDialog::OnInputChange)
  ON_CBN_SELCHANGE(IdcChannel, &ChannelEntryDialog::OnChannelChange)
  ON_CBN_SELCHANGE(IdcRemoteButton, &ChannelEntryDialog::OnButtonChange)
  ON_EN_CHANGE(IdcFrequency, &ChannelEntryDialog::OnFrequencyChange)
  ON_NOTIFY(UDN_DELTAPOS, IdcFrequencySpin, &ChannelEntryDialog::OnFrequencyStep)
  ON_BN_CLICKED(IdcScanUp, &ChannelEntryDialog::OnScanUp)
  ON_BN_CLICKED(IdcScanDown, &ChannelEntryDialog::OnScanDown)
  ON_BN_CLICKED(IdcAutoTune, &ChannelEntryDialog::OnAutoTune)
  ON_MESSAGE(WM_AUTOTUNE_SHOW, &ChannelEntryDialog::OnScanShow)
  ON_MESSAGE(WM_AUTOTUNE_ENDED, &ChannelEntryDialog::OnScanEnded)
  ON_WM_DESTROY()
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

ChannelEntryDialog::ChannelEntryDialog(TunerPrefsApp &App, const ChannelEntry &Entry, UINT Template, CWnd *Parent)
    : CDialog(Template, Parent), Model(App, Entry, false), Caption(Entry.Caption) {
  m_nIDHelp = HelpChannels;
}

BOOL ChannelEntryDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(IdcCaption, EM_LIMITTEXT, MaxCaptionBytes);
  // The worker needs the window handle to post to, so it starts here and not in the constructor.
  // If it fails, the rest of the dialog works and just the auto-tune button stays disabled.
  if (Model.tunesByFrequency())
    Model.setHasWorker(Worker.start(m_hWnd, &Model));
  Model.start();
  fill(IdcInput, Model.inputItems(), Model.inputSelected());
  fill(IdcChannel, Model.channelItems(), Model.channelSelected());
  fill(IdcRemoteButton, ChannelEntryModel::buttonItems(), Model.buttonSelected());
  if (Model.tunesByFrequency()) {
    SendDlgItemMessage(IdcFrequencySpin, UDM_SETRANGE32, Model.frequencyMin(), LPARAM(Model.frequencyMax()));
    // One acceleration entry sets the increment to the tuner's own step, so iDelta reaches
    // OnFrequencyStep in Hz.
    UDACCEL Accel{1, UINT(Model.frequencyStep())};
    SendDlgItemMessage(IdcFrequencySpin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&Accel));
    SendDlgItemMessage(IdcFrequency, EM_LIMITTEXT, FrequencyChars);
  }
  SetDlgItemText(IdcCaption, Caption.c_str());
  showState();
  if (CWnd *Ok = GetDlgItem(IDOK))
    GotoDlgCtrl(Ok);
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // FALSE keeps the focus that GotoDlgCtrl has just set; TRUE would let Windows move it to the
  // first control.
  return FALSE;
}

// List positions must equal the model's indices, because selectionOf hands them back unchanged. A
// Selected of -1 leaves the box without a choice, and CB_SETCURSEL sends no CBN_SELCHANGE, so
// filling does not tune.
void ChannelEntryDialog::fill(int Control, const std::vector<std::string> &Items, int Selected) {
  SendDlgItemMessage(Control, CB_RESETCONTENT);
  for (const std::string &Item : Items)
    SendDlgItemMessage(Control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item.c_str()));
  SendDlgItemMessage(Control, CB_SETCURSEL, WPARAM(Selected));
}

int ChannelEntryDialog::selectionOf(int Control) const { return int(SendDlgItemMessage(Control, CB_GETCURSEL)); }

void ChannelEntryDialog::showFrequencyText() {
  // An edit that already holds the text is left alone, which keeps the user's caret where it is.
  if (!Model.tunesByFrequency() || controlText(*this, IdcFrequency) == Model.frequencyText())
    return;
  // SetDlgItemText raises EN_CHANGE before it returns. Without the flag OnFrequencyChange would
  // take the dialog's own text for typing and tune it.
  SettingText = true;
  SetDlgItemText(IdcFrequency, Model.frequencyText().c_str());
  SettingText = false;
}

void ChannelEntryDialog::showState() {
  for (int Id : {IDOK, IDCANCEL, IdcInput, IdcChannel, IdcFrequency, IdcFrequencySpin, IdcScanUp, IdcScanDown,
                 IdcAutoTune})
    if (CWnd *C = GetDlgItem(Id))
      C->EnableWindow(Model.enabled(Id));
  CheckRadioButton(IdcScanUp, IdcScanDown, Model.scanUpward() ? IdcScanUp : IdcScanDown);
  SetDlgItemText(IdcAutoTune, loadText(Model.autoTuneTextId()).c_str());
  // The model may have changed or cleared the choice itself, so the box follows the model here and
  // not the other way round.
  SendDlgItemMessage(IdcChannel, CB_SETCURSEL, WPARAM(Model.channelSelected()));
  showFrequencyText();
}

void ChannelEntryDialog::OnInputChange() {
  Model.selectInput(selectionOf(IdcInput));
  showState();
}

void ChannelEntryDialog::OnChannelChange() {
  // Choosing a channel also loads its stored frequency, so the whole state is shown again.
  Model.selectChannel(selectionOf(IdcChannel));
  showState();
}

void ChannelEntryDialog::OnButtonChange() { Model.selectButton(selectionOf(IdcRemoteButton)); }

void ChannelEntryDialog::OnFrequencyChange() {
  if (SettingText)
    return;
  // The edit is not rewritten here: the model may tune a clamped or rounded frequency while the
  // user's half-typed text stays as it is.
  Model.frequencyEdited(controlText(*this, IdcFrequency));
}

void ChannelEntryDialog::OnFrequencyStep(NMHDR *Header, LRESULT *Result) {
  Model.stepFrequency(reinterpret_cast<NMUPDOWN *>(Header)->iDelta);
  showFrequencyText();
  *Result = 0; // the control keeps its own position in step
}

void ChannelEntryDialog::OnScanUp() { Model.setScanUpward(true); }

void ChannelEntryDialog::OnScanDown() { Model.setScanUpward(false); }

void ChannelEntryDialog::OnAutoTune() {
  // The model's flag changes before the worker is signalled, so a woken worker already finds the
  // scan running.
  if (Model.toggleScan())
    Worker.scanStarted();
  else
    Worker.scanStopped();
  showState();
}

LRESULT ChannelEntryDialog::OnScanShow(WPARAM Hz, LPARAM) {
  Model.showScanned(DWORD(Hz));
  showFrequencyText();
  return 0;
}

LRESULT ChannelEntryDialog::OnScanEnded(WPARAM, LPARAM) {
  // An end that arrives after a new scan started belongs to the old one.
  if (!Model.scanning()) {
    // A scan that ended by itself cleared the flag on the worker's thread. Until this message
    // arrives the other controls are still disabled, and showState enables them again.
    Model.scanEnded();
    showState();
  }
  return 0;
}

void ChannelEntryDialog::OnOK() {
  // Both refusals leave the dialog open with the entry unchanged; on Close the model has already
  // written the entry that the caller reads through entry().
  switch (Model.ok(controlText(*this, IdcCaption))) {
  case ChannelEntryModel::OkResult::EmptyCaption:
    showMessage(*this, IdsEmptyCaption, 0, MB_OK);
    return;
  case ChannelEntryModel::OkResult::CommaInCaption:
    showMessage(*this, IdsCommaInCaption, 0, MB_OK);
    return;
  case ChannelEntryModel::OkResult::Close:
    EndDialog(IDOK);
    return;
  }
}

void ChannelEntryDialog::OnCancel() {
  // A running scan keeps the dialog open (Esc and the close box too): stop it first.
  if (Model.scanning())
    return;
  CDialog::OnCancel();
}

void ChannelEntryDialog::OnDestroy() {
  if (Model.scanning())
    Model.toggleScan();
  // Waits for the thread, so no autoTuneStep can touch the model once the dialog starts to go
  // away.
  Worker.stop();
  CDialog::OnDestroy();
}

BOOL ChannelEntryDialog::OnHelpInfo(HELPINFO *) {
  showHelp(HelpChannels);
  return TRUE;
}

} // namespace tunerprefs
