/*
 * Runs the two-page wizard as a small state machine. The page 1 calls change NewRegion and NewBand
 * and decide anew whether Next or the extra button is usable; next() then fixes the channel range
 * for page 2. extraButton() starts the sweep, the scan thread hands in channels through
 * addFoundChannel(), and onDone() or onFailed() ends it by storing the list or dropping it.
 * FoundLock guards that list, while the page calls change the rest of the state.
 */
#include "setup/areasetup/scan_wizard_model.h"

#include "setup/common/area_settings.h"
#include "setup/common/channel_table_writer.h"
#include "setup/common/fine_tune_table.h"

#include "lookup/qualtab/qualtab.h"

#include <new>

namespace areasetup {

void TableStoringHost::writeFineTuneTable(int Region, int Band, const areatables::FoundChannels &Found) {
  areatables::WriteFineTuneTable(Region, Band, Found);
}

void TableStoringHost::writeChannelTable(int Region, int Band, const areatables::FoundChannels &Found) {
  areatables::WriteScanChannelTable(Region, Band, Found, TablePath, Comment);
}

void TableStoringHost::copyFineTuneTable(int OldRegion, int NewRegion, int Band) {
  areatables::CopyFineTuneTable(OldRegion, NewRegion, Band);
}

// The body has to say this->Regions: the parameter of the same name hides the member and has
// already been moved from.
ScanWizardModel::ScanWizardModel(bool FirstSetup, std::vector<int> Regions, ScanWizardHost &Host)
    : Host(Host), FirstSetup(FirstSetup), Regions(std::move(Regions)) {
  OldRegion = NewRegion = QualtabGetCountryCode();
  uint16_t Band = 0;
  areatables::ReadBand(Band);
  OldBand = NewBand = Band;
  // A current region that is not in the list shows entry 0, but NewRegion keeps the current one
  // until selectRegion() or next() takes the shown entry. An empty list gives -1.
  RegionIndex = this->Regions.empty() ? -1 : 0;
  for (size_t I = 0; I < this->Regions.size(); ++I) {
    if (this->Regions[I] == OldRegion) {
      RegionIndex = int(I);
      break;
    }
  }
}

// ---- Page 1 -----------------------------------------------------------------

void ScanWizardModel::showPage1() {
  Page = 1;
  ExtraText = TextShortcut;
  Back.Enabled = false;
  Next.Enabled = true;
  enableCancel();
  applyShortcutRule();
}

// The short way applies a new region to the band's tuned frequencies
// without a scan: only for a region change on the same band, and never in a
// first set-up, which has nothing to copy.
void ScanWizardModel::applyShortcutRule() {
  // With band 1 kept and the region changed from 1 to 49, the short way is offered; changing the
  // band as well withdraws it.
  ShortcutEnabled = !FirstSetup && NewBand == OldBand && NewRegion != OldRegion;
  // The tick is remembered while the short way is not offered, so it counts again once the choices
  // allow it.
  bool Use = ShortcutEnabled && ShortcutTicked;
  Extra.Enabled = Use;
  Next.Enabled = !Use;
}

void ScanWizardModel::selectRegion(int Index) {
  // An index outside the list, such as -1 for no selection, leaves the earlier choice in force.
  if (Index < 0 || Index >= int(Regions.size()))
    return;
  RegionIndex = Index;
  NewRegion = Regions[Index];
  applyShortcutRule();
}

void ScanWizardModel::selectBand(int Band) {
  if (Band < 0)
    return;
  NewBand = Band;
  applyShortcutRule();
}

void ScanWizardModel::tickShortcut(bool Ticked) {
  ShortcutTicked = Ticked;
  applyShortcutRule();
}

void ScanWizardModel::next() {
  if (Page != 1 || !Next.Enabled)
    return;
  if (RegionIndex >= 0)
    NewRegion = Regions[RegionIndex];
  // FirstChannel must be known before a scan starts, because addFoundChannel() numbers the
  // channels from it.
  areatables::ReadChannelRange(NewRegion, NewBand, FirstChannel, LastChannel);
  Page = 2;
  Next.Enabled = false;
  Back.Enabled = true;
  enableCancel();
  ExtraText = TextStart;
  Extra.Enabled = true;
  StatusText = TextPage2Shown;
  Progress = 0;
}

// ---- Page 2 -----------------------------------------------------------------

void ScanWizardModel::back() {
  if (Page == 2 && State == ScanState::Idle)
    showPage1();
}

void ScanWizardModel::extraButton() {
  if (Page == 1) {
    if (!Extra.Enabled)
      return;
    Host.copyFineTuneTable(OldRegion, NewRegion, NewBand);
    Host.closeWizard(IDOK);
    return;
  }
  switch (State) {
  case ScanState::Finished:
    Host.closeWizard(IDOK);
    return;
  case ScanState::Scanning:
    // The sweep ends with its failure message, which restores the page.
    State = ScanState::Idle;
    Host.stopScanThread();
    return;
  case ScanState::Idle:
    Progress = 0;
    ExtraText = TextStop;
    Back.Enabled = false;
    Cancel.Enabled = false;
    StatusText = TextScanning;
    StatusMHz = 0.0;
    State = ScanState::Scanning;
    // The old list has to be emptied before startScan(), since the new thread may add channels at
    // once.
    clearFound();
    Host.startScan();
    return;
  }
}

void ScanWizardModel::cancel() {
  // Goes by State and not by Cancel.Enabled, which is false during a scan: cancelling then stops
  // the sweep, and after a finished one it closes with IDOK.
  if (Page == 2 && State != ScanState::Idle) {
    extraButton();
    return;
  }
  if (Cancel.Enabled)
    Host.closeWizard(IDCANCEL);
}

void ScanWizardModel::onFrequency(WPARAM Hz) {
  StatusText = TextScanning;
  // Hz to MHz: 48250000 is shown as 48.25.
  StatusMHz = double(Hz) * 0.000001;
}

void ScanWizardModel::onProgress(WPARAM Percent) { Progress = int(Percent); }

void ScanWizardModel::onDone() {
  State = ScanState::Finished;
  Progress = 100;
  // The thread is stopped before the list is read, so the stored list is complete.
  Host.stopScanThread();
  Host.tuneFirstChannel(FirstChannel, NewBand);
  Host.endCaptureSession();
  // A copy taken under the lock, so the table writes below run without holding it.
  areatables::FoundChannels Stored = found();
  Host.writeFineTuneTable(NewRegion, NewBand, Stored);
  Host.writeChannelTable(NewRegion, NewBand, Stored);
  clearFound();
  ExtraText = TextClose;
  Next.Visible = Back.Visible = Help.Visible = Cancel.Visible = false;
  StatusText = TextScanFinished;
}

void ScanWizardModel::onFailed(WPARAM) {
  State = ScanState::Idle;
  // Stays set from here on, and must be set before enableCancel(): it is what lets a first set-up
  // be left.
  ScanFailed = true;
  Host.stopScanThread();
  Host.endCaptureSession();
  clearFound();
  ExtraText = TextStart;
  Back.Enabled = true;
  enableCancel();
  StatusText = TextScanFailed;
}

HRESULT ScanWizardModel::addFoundChannel(ULONG Hz, bool NoChannel) {
  std::lock_guard<std::mutex> Guard(FoundLock);
  try {
    if (NoChannel) {
      // A sweep that found nothing still yields one entry, {FirstChannel, 48250000}; a list with
      // channels in it is left alone.
      if (Found.empty())
        Found.push_back({FirstChannel, NoChannelFrequencyHz});
      return S_OK;
    }
    // Numbers run on in the order found: with FirstChannel 1 and two entries stored, the next
    // becomes channel 3.
    Found.push_back({FirstChannel + uint32_t(Found.size()), uint32_t(Hz)});
  } catch (const std::bad_alloc &) {
    // Running out of memory becomes a result code, so that exception does not leave this call on
    // the scan thread.
    return E_FAIL;
  }
  return S_OK;
}

// Returns a copy, since a reference would outlive the lock.
areatables::FoundChannels ScanWizardModel::found() const {
  std::lock_guard<std::mutex> Guard(FoundLock);
  return Found;
}

void ScanWizardModel::clearFound() {
  std::lock_guard<std::mutex> Guard(FoundLock);
  Found.clear();
}

} // namespace areasetup
