/*
 * Fills SweepSettings from the registry. Both loaders write the defaults first and then overlay
 * what is stored, so a missing key or value leaves a usable setting and nothing is carried over
 * from an earlier load. loadGeneral() has to run before loadStandard(), which consults the
 * Standards bits it sets.
 */
#include "setup/areasetup/sweep_settings.h"

#include "setup/common/reg_values.h"

#include "platform/kernel/kernel.h"

#include <string>

namespace areasetup {

namespace {

const std::string TuneKey = "Software\\Corvane Corporation\\Tavisk\\Capgraph\\TVTune";

// Knows single standards only: a combination such as 3 (PAL and SECAM) gives null, and
// loadStandard() then fails.
const char *subkeyOf(uint32_t Standard) {
  switch (Standard) {
  case ScanPal:
    return "PAL";
  case ScanSecam:
    return "SECAM";
  case ScanNtsc:
    return "NTSC";
  }
  return nullptr;
}

bool inTunerRange(uint32_t Hz) { return Hz >= LowestFrequencyHz && Hz <= HighestFrequencyHz; }

} // namespace

void SweepSettings::loadGeneral(int Region) {
  Upward = true;
  Standards = 0;
  RecordAll = false;
  RecordFound = false;
  areatables::RegKey Key;
  if (Key.openRead(TuneKey)) {
    Upward = Key.dword("Direction").value_or(1) != 0;
    // Unknown bits are dropped: a stored 9 becomes 1 (PAL), while 8 becomes 0 and leaves the
    // choice to the region below.
    Standards = Key.dword("Scan Color Standard").value_or(0) & (ScanPal | ScanSecam | ScanNtsc);
    RecordAll = Key.dword("Record All").value_or(0) != 0;
    RecordFound = Key.dword("Record FreqTbl").value_or(0) != 0;
  }
  if (Standards != 0)
    return;
  if (Region == 1 || Region == 81)
    Standards = ScanNtsc;
  else if (Region == 33)
    Standards = ScanSecam;
  else
    Standards = ScanPal;
}

bool SweepSettings::loadStandard(uint32_t Standard) {
  const char *Name = subkeyOf(Standard);
  if (!Name)
    return false;
  if (!(Standards & Standard))
    return true;
  MinHz = LowestFrequencyHz;
  MaxHz = HighestFrequencyHz;
  Ferrin = FerrinOpt1 = true;
  Tamsel = TamselOpt1 = false;
  DoubleCheck = FormatCheck = false;
  StepHz = 500000;
  CarrierHz = 6000000;
  CheckVideo = false;
  CarrierJump = true;

  areatables::RegKey Key;
  if (Key.openRead(TuneKey + "\\" + Name)) {
    MinHz = Key.dword("Min Freq Set Value").value_or(MinHz);
    MaxHz = Key.dword("Max Freq Set Value").value_or(MaxHz);
    // A stored value replaces all four flags together: 4 sets Tamsel alone and clears the Ferrin
    // pair that is on by default.
    if (std::optional<DWORD> Algorithm = Key.dword("Algorithm")) {
      Ferrin = *Algorithm & 1;
      FerrinOpt1 = *Algorithm & 2;
      Tamsel = *Algorithm & 4;
      TamselOpt1 = *Algorithm & 8;
    }
    DWORD Precision = Key.dword("Precision").value_or(0);
    DoubleCheck = Precision & 1;
    FormatCheck = Precision & 2;
    // A stored 0 counts as missing and keeps the default step; the carrier below is treated the
    // same way.
    if (DWORD Step = Key.dword("Step Freq").value_or(0))
      StepHz = Step;
    if (DWORD Carrier = Key.dword("Freq Carrier").value_or(0))
      CarrierHz = Carrier;
    CheckVideo = Key.dword("Check Video").value_or(0) != 0;
    CarrierJump = Key.dword("Check Carrier").value_or(1) != 0;
  }

  if (!inTunerRange(MinHz)) {
    MessageBox(nullptr, "Invalid min freqency value. (under 45.25MHz or over 864.25MHz)", nullptr, MB_OK);
    return false;
  }
  if (!inTunerRange(MaxHz)) {
    MessageBox(nullptr, "Invalid max freqency value. (under 45.25MHz or over 864.25MHz)", nullptr, MB_OK);
    return false;
  }
  // Algorithm 5 is refused because it sets Ferrin and Tamsel together, and so is Algorithm 4 with
  // Precision 1, which adds DoubleCheck.
  if ((Ferrin || DoubleCheck) && (Tamsel || TamselOpt1)) {
    MessageBox(nullptr, "You only select one of precisions.", nullptr, MB_OK);
    return false;
  }
  // Rounds down to a 250 kHz grid: 45300000 becomes 45250000. Both tuner limits lie on that grid,
  // so a value that passed the range check cannot fall below the lower one.
  MinHz -= MinHz % 250000;
  MaxHz -= MaxHz % 250000;
  return true;
}

} // namespace areasetup
