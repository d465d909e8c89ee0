// The channel entry dialog's state and rules: the working copy of one
// channel-list entry, the input, channel and remote-button choices, the
// frequency that the user types, steps or lets the auto-tuner find, and
// what is tuned on each change.
//
// Two threads use it. The dialog's thread makes every call except
// autoTuneStep, which the auto-tune worker makes while a scan runs; a scan
// shares only the current frequency and the scanning flag (both atomic),
// and while it runs every control that could change them is disabled.
#pragma once

#include "setup/tunerprefs/tunerprefs_app.h"

#include <atomic>
#include <string>
#include <vector>

namespace tunerprefs {

class ChannelEntryModel {
public:
  // HasWorker: the auto-tune worker runs (the TV graph's "VDX-AUTOTUNING"
  // event exists). Without it button 7192 stays disabled and every typed or
  // stepped frequency is tuned at once.
  ChannelEntryModel(TunerPrefsApp &App, const ChannelEntry &Entry, bool HasWorker);

  // The worker could not start after all (or started): decides button 7192.
  void setHasWorker(bool Has) { HasWorker = Has; }

  // ---- What the dialog shows --------------------------------------------------
  const std::vector<std::string> &inputItems() const { return Inputs; }
  int inputSelected() const { return InputSelected; }
  const std::vector<std::string> &channelItems() const { return Channels; }
  int channelSelected() const { return ChannelSelected; }
  // " " (none) and 1 to 12; the index is the button.
  static std::vector<std::string> buttonItems();
  int buttonSelected() const { return ButtonSelected; }
  bool enabled(int Control) const;
  // The frequency text last shown; it changes with every showFrequency.
  const std::string &frequencyText() const { return LastShown; }
  bool scanUpward() const { return ScanUpward; }
  UINT autoTuneTextId() const;
  bool scanning() const { return Scanning; }
  DWORD currentFrequency() const { return Current; }
  const ChannelEntry &entry() const { return Entry; }
  bool tunesByFrequency() const { return App.IsOtherCountry(); }
  DWORD frequencyMin() const { return App.frequencyMin(); }
  DWORD frequencyMax() const { return App.frequencyMax(); }
  DWORD frequencyStep() const { return App.frequencyStep(); }

  // ---- Notifications from the dialog's thread -------------------------------------
  void start();
  void selectInput(int Index);
  void selectChannel(int Index);
  void selectButton(int Index) { ButtonSelected = Index; }
  // The frequency edit's text changed (typed; the dialog's own updates are not passed on).
  void frequencyEdited(const std::string &Text);
  // The up-down control's step.
  void stepFrequency(int Delta);
  void setScanUpward(bool Up) { ScanUpward = Up; }

  enum class OkResult { Close, EmptyCaption, CommaInCaption };
  // OK with the caption edit's text; Close copies it all into the entry.
  OkResult ok(const std::string &Caption);

  // Button 7192: starts a scan (true) or stops the running one (false).
  bool toggleScan();
  // The worker's step: what to show and whether the scan goes on.
  struct Step {
    DWORD Shown;
    bool GoesOn;
  };
  Step autoTuneStep();
  // The worker's step showed Hz (the dialog's thread shows it; nothing is tuned).
  void showScanned(DWORD Hz);
  // A scan ended (found, at the range's end, failed or stopped): shows where.
  void scanEnded();

  // The channel ID the channel choice stands for.
  uint16_t currentChannelId() const;

private:
  void fillChannelNumbers();
  void applyInput();
  void applyChannel();
  void showFrequency(DWORD Hz);
  DWORD clampFrequency(long long Hz) const;
  void stopScan();
  int inputNumber() const;

  TunerPrefsApp &App;
  ChannelEntry Entry;
  int InputNumber = 0;
  bool HasWorker;

  std::vector<std::string> Inputs;
  int InputSelected = -1;
  std::vector<std::string> Channels;
  int ChannelSelected = -1;
  int ButtonSelected = -1;
  bool TunerInput = true;
  bool ScanUpward = true;
  std::string LastShown;

  std::atomic<DWORD> Current{0};
  std::atomic<bool> Scanning{false};
};

// Japan's channel choice: terrestrial channels 1 to 62, then cable C13 upward.
inline constexpr int JapanTerrestrialItems = 62;
inline constexpr int JapanCableItems = 51; // C13 to C63

} // namespace tunerprefs
