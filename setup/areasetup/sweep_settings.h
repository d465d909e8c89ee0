// The sweep's settings: a general part (direction, colour standards, dump
// files) and one part per colour standard (range, rules, step), read from
// HKEY_LOCAL_MACHINE "...\Capgraph\TVTune" and its PAL, SECAM, NTSC subkeys.
#pragma once

#include <cstdint>

namespace areasetup {

// Colour standards as "Scan Color Standard" counts them.
enum ScanStandard : uint32_t { ScanPal = 1, ScanSecam = 2, ScanNtsc = 4 };

inline constexpr uint32_t LowestFrequencyHz = 45250000;
inline constexpr uint32_t HighestFrequencyHz = 864250000;

struct SweepSettings {
  // General.
  bool Upward = true;
  uint32_t Standards = 0; // ScanStandard bits still to sweep
  bool RecordAll = false;
  bool RecordFound = false;
  // Of the standard being swept.
  uint32_t MinHz = LowestFrequencyHz;
  uint32_t MaxHz = HighestFrequencyHz;
  bool Ferrin = true;
  bool FerrinOpt1 = true;
  bool Tamsel = false;
  bool TamselOpt1 = false;
  bool DoubleCheck = false; // measure a found frequency again
  bool FormatCheck = false; // tell PAL from SECAM at a found frequency
  uint32_t StepHz = 500000;
  uint32_t CarrierHz = 6000000;
  bool CheckVideo = false;  // read and kept; nothing acts on it
  bool CarrierJump = true;
  uint32_t Current = 0;     // the ScanStandard being swept

  // Resets and reads the general part. With no standard selected, Region
  // picks one: 1 and 81 NTSC, 33 SECAM, any other PAL.
  void loadGeneral(int Region);

  // Resets and reads the part of Standard (one ScanStandard), then checks
  // it; a standard not selected succeeds at once and changes nothing. An
  // invalid part shows a message box and fails. Any other number fails.
  bool loadStandard(uint32_t Standard);
};

} // namespace areasetup
