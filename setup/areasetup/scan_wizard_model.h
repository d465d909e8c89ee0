// The scan wizard's state and rules: page 1 picks the region and band (or
// takes the short way when only the region changes), page 2 runs the sweep
// and, when it succeeds, stores what it found. The sheet and its pages show
// this state and pass their notifications on as calls; what reaches the
// capture component, the scan thread and the tables goes through the host.
#pragma once

#include "setup/common/found_channel.h"

#include "platform/kernel/kernel.h"

#include <mutex>
#include <string>
#include <vector>

namespace areasetup {

// Texts the wizard shows (the suite's resource library holds them).
enum WizardText : UINT {
  TextShortcut = 4010,    // page 1's extra button: apply the region without a scan
  TextStart = 4053,
  TextStop = 4054,
  TextClose = 4055,
  TextPage2Shown = 4061,
  TextScanning = 4062,    // one double: the frequency in MHz
  TextScanFinished = 4063,
  TextScanFailed = 4064,
};

inline constexpr uint32_t NoChannelFrequencyHz = 48250000;

class ScanWizardHost {
public:
  virtual ~ScanWizardHost() = default;
  // Builds the capture session and starts the scan thread; a failure posts
  // WM_AUTOTUNE_FAILED with its code to the page.
  virtual void startScan() = 0;
  // Sets the stop event and waits for the scan thread (when there is one).
  virtual void stopScanThread() = 0;
  virtual void tuneFirstChannel(uint32_t Channel, int Band) = 0;
  virtual void endCaptureSession() = 0;
  virtual void writeFineTuneTable(int Region, int Band, const areatables::FoundChannels &Found) = 0;
  virtual void writeChannelTable(int Region, int Band, const areatables::FoundChannels &Found) = 0;
  virtual void copyFineTuneTable(int OldRegion, int NewRegion, int Band) = 0;
  virtual void closeWizard(int Result) = 0;
};

// The store steps on the real tables: the fine-tune table, the region, the
// band and CHANNEL.SDB.
class TableStoringHost : public ScanWizardHost {
public:
  TableStoringHost(std::string ChannelTablePath, std::string Comment)
      : TablePath(std::move(ChannelTablePath)), Comment(std::move(Comment)) {}
  void writeFineTuneTable(int Region, int Band, const areatables::FoundChannels &Found) override;
  void writeChannelTable(int Region, int Band, const areatables::FoundChannels &Found) override;
  void copyFineTuneTable(int OldRegion, int NewRegion, int Band) override;

private:
  std::string TablePath;
  std::string Comment;
};

struct ButtonState {
  bool Visible = true;
  bool Enabled = true;
};

class ScanWizardModel {
public:
  enum class ScanState { Idle, Scanning, Finished };

  // Reads the current region and band; Regions are the selectable ones.
  ScanWizardModel(bool FirstSetup, std::vector<int> Regions, ScanWizardHost &Host);

  // ---- The sheet --------------------------------------------------------------
  bool topmost() const { return FirstSetup; }
  // The system menu's close command: none on page 2, nor during a first
  // set-up until a scan failed.
  bool closeCommandAllowed() const { return mayLeave() && Page == 1; }
  int page() const { return Page; }

  // ---- Page 1 -----------------------------------------------------------------
  void showPage1();
  const std::vector<int> &regions() const { return Regions; }
  int selectedRegion() const { return RegionIndex; }
  int selectedBand() const { return NewBand; }
  void selectRegion(int Index);
  void selectBand(int Band);
  void tickShortcut(bool Ticked);
  bool shortcutEnabled() const { return ShortcutEnabled; }
  void next();

  // ---- Page 2 -----------------------------------------------------------------
  void back();
  ScanState scanState() const { return State; }
  int progress() const { return Progress; }
  UINT statusText() const { return StatusText; }
  double statusMHz() const { return StatusMHz; }
  bool finishAllowed() const { return Page == 1; }

  // The extra button; also the page's OK and Cancel while a scan runs or
  // after it finished.
  void extraButton();
  void cancel();

  void onFrequency(WPARAM Hz);
  void onProgress(WPARAM Percent);
  void onDone();
  void onFailed(WPARAM Code);

  // From the scan thread: a channel the sweep found, or with NoChannel the
  // sign of success, which gives an empty list its one channel.
  HRESULT addFoundChannel(ULONG Hz, bool NoChannel);
  areatables::FoundChannels found() const;

  // ---- Buttons and choices ------------------------------------------------------
  const ButtonState &backButton() const { return Back; }
  const ButtonState &nextButton() const { return Next; }
  const ButtonState &cancelButton() const { return Cancel; }
  const ButtonState &helpButton() const { return Help; }
  const ButtonState &extra() const { return Extra; }
  UINT extraText() const { return ExtraText; }
  int oldRegion() const { return OldRegion; }
  int newRegion() const { return NewRegion; }
  uint32_t firstChannel() const { return FirstChannel; }
  uint32_t lastChannel() const { return LastChannel; }

private:
  void applyShortcutRule();
  // A first set-up is not to be left without a channel table, unless a scan
  // failed: a machine whose card cannot scan would otherwise hold its user.
  bool mayLeave() const { return !FirstSetup || ScanFailed; }
  void enableCancel() { Cancel.Enabled = mayLeave(); }
  void clearFound();

  ScanWizardHost &Host;
  bool FirstSetup;
  std::vector<int> Regions;
  int OldRegion = 0;
  int OldBand = 0;
  int NewRegion = 0;
  int NewBand = 0;
  int RegionIndex = -1;
  uint32_t FirstChannel = 1;
  uint32_t LastChannel = 100;
  bool ShortcutEnabled = false;
  bool ShortcutTicked = false;
  bool ScanFailed = false;

  int Page = 1;
  ScanState State = ScanState::Idle;
  int Progress = 0;
  UINT StatusText = 0;
  double StatusMHz = 0;

  ButtonState Back, Next, Cancel, Help, Extra;
  UINT ExtraText = TextShortcut;

  mutable std::mutex FoundLock; // the scan thread adds while the page only reads
  areatables::FoundChannels Found;
};

} // namespace areasetup
