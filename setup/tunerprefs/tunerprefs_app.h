// The library's application object: the state of one export call (country,
// ranges, the three lists), the loaders that fill it, the saving of the
// channel list and the tuning operations every dialog goes through. All
// tuner access uses the three interfaces the caller lends for the call.
#pragma once

#include "setup/tunerprefs/prefs_records.h"

#include "platform/kernel/types.h"

#include <functional>
#include <vector>

struct IQvxlTVTuner;
struct ICapgraph;
struct IQvxlHardwareInfo;

namespace tunerprefs {

// The tuning-state message sent to the parent window (wParam 9).
inline constexpr UINT WM_TUNING_STATE = 1906;
inline constexpr WPARAM TuningStateWParam = 9;
enum TuningState : LPARAM { TuningDone = 0, TuningStarts = 2, TuningFailed = 3 };

// Runs a modal dialog and answers how it ended (IDOK, IDCANCEL...).
using DialogRunner = std::function<INT_PTR()>;

class TunerPrefsApp {
public:
  // The call's window and interfaces; borrowed until the export returns.
  void SetCall(HWND Parent, IQvxlTVTuner *Tuner, ICapgraph *Capgraph, IQvxlHardwareInfo *Hardware);

  // The two exports' work: load, run the dialog, store after OK, free.
  LONG RunChannelConfig(const DialogRunner &Dialog);
  LONG RunVideoConfig(const DialogRunner &Dialog);

  // Loaders of the call state.
  void LoadCountryCode();
  void LoadBand();
  void LoadChannelRange();
  void LoadFrequencyRange();
  void LoadIrReceiverFlag();
  void LoadInputTable();
  HRESULT LoadChannelList();
  HRESULT LoadPictureSettings();
  void SaveChannelList();
  void FreeLists();

  // Tuning operations.
  bool IsRecording() const;
  HRESULT GetCurrentChannel(uint16_t *Channel) const;
  HRESULT TuneChannel(uint16_t ChannelId) const;
  HRESULT TuneFrequency(DWORD Hz) const;
  HRESULT ScanStep(DWORD Hz, DWORD Step, DWORD *NewHz, DWORD *Signal) const;
  HRESULT SelectInputForChannel(uint16_t ChannelId) const;
  long FineTuneOf(uint16_t ChannelId) const;
  DWORD IsChannelAvailable(uint16_t ChannelId) const;
  DWORD GetHardwareValue7(int InputNumber) const;
  void ShowGraphError(HRESULT Result, const char *Label) const;

  // Fine-tune table of the call's country and band.
  DWORD ReadFineTune(uint16_t ChannelId, uint16_t ChannelNumber) const;
  void WriteFineTune(uint16_t ChannelId, uint16_t ChannelNumber, DWORD Hz) const;

  // Accessors.
  CountryClass countryClass() const { return countryClassOf(CountryCode); }
  bool IsJapan() const { return countryClass() == CountryClass::Japan; }
  bool IsUnitedStates() const { return countryClass() == CountryClass::UnitedStates; }
  bool IsOtherCountry() const { return countryClass() == CountryClass::Other; }
  int countryCode() const { return CountryCode; }
  int band() const { return Band; }
  int channelLow() const { return ChannelLow; }
  int channelHigh() const { return ChannelHigh; }
  DWORD frequencyMin() const { return FrequencyMin; }
  DWORD frequencyMax() const { return FrequencyMax; }
  DWORD frequencyStep() const { return FrequencyStep; }
  bool hasIrReceiver() const { return IrReceiver; }
  uint16_t channelOfBefore() const { return ChannelOfBefore; }
  void setChannelOfBefore(uint16_t Channel) { ChannelOfBefore = Channel; }
  HWND parent() const { return Parent; }
  IQvxlTVTuner *tuner() const { return Tuner; }
  bool editing() const { return Editing; }
  void setEditing(bool On) { Editing = On; }

  std::vector<InputEntry> &inputs() { return Inputs; }
  std::vector<ChannelEntry> &channels() { return Channels; }
  std::vector<PictureSettings> &pictures() { return Pictures; }
  const std::vector<InputEntry> &inputs() const { return Inputs; }
  const std::vector<ChannelEntry> &channels() const { return Channels; }
  PictureSettings *picture(size_t Index) { return Index < Pictures.size() ? &Pictures[Index] : nullptr; }

private:
  void notify(LPARAM State) const;

  HWND Parent = nullptr;
  IQvxlTVTuner *Tuner = nullptr;
  ICapgraph *Capgraph = nullptr;
  IQvxlHardwareInfo *Hardware = nullptr;

  int CountryCode = 81;
  int Band = 0;
  int ChannelLow = 1;
  int ChannelHigh = 100;
  DWORD FrequencyMax = 864250000;
  DWORD FrequencyMin = 45250000;
  DWORD FrequencyStep = 62500;
  bool IrReceiver = false;
  uint16_t ChannelOfBefore = 0;
  bool Editing = false;

  std::vector<InputEntry> Inputs;
  std::vector<ChannelEntry> Channels;
  std::vector<PictureSettings> Pictures;
};

} // namespace tunerprefs
