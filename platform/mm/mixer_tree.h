// The mixer device's lines and controls, as the machine root describes them
// (HKEY_LOCAL_MACHINE "Software\Tavisk Platform\Sound Mixer"), or the sound
// card's own layout when it does not:
//   "Device"                       the device's product name
//   Destinations\<n>               n = 0, 1, ... in order
//     "Name", "Short Name", "Component Type", "Channels", "Controls"
//     Sources\<m>                  the same values
// "Controls" lists the line's controls by kind, separated by blanks:
// "Volume", "Mute", and "Mux" (a destination's selector over its sources).
#pragma once

#include "platform/mm/mm.h"

#include <string>
#include <vector>

namespace tavisk::mm {

struct ControlDef {
  DWORD Id = 0;   // 1, 2, ... across the device
  DWORD Type = 0; // MIXERCONTROL_CONTROLTYPE_*
  DWORD LineId = 0;
  std::string Name;
  std::vector<std::string> Items; // a multiplexer's choices: its line's sources
  size_t Slot = 0;                // where its values live in the shared state
  DWORD Values = 1;               // how many: channels, or items
};

struct LineDef {
  DWORD Id = 0;
  DWORD Destination = 0;
  DWORD Source = 0;
  bool IsSource = false;
  std::string Name;
  std::string ShortName;
  DWORD ComponentType = 0;
  DWORD Channels = 2;
  std::vector<size_t> Controls; // indexes into MixerTree::Controls
  std::vector<size_t> Sources;  // a destination's, into MixerTree::Lines
};

struct MixerTree {
  std::string Device;
  std::vector<LineDef> Lines; // destinations first, in order, then their sources
  std::vector<ControlDef> Controls;
  size_t Destinations = 0;
  size_t ValueSlots = 0;

  const LineDef *lineById(DWORD Id) const;
  const ControlDef *controlById(DWORD Id) const;
  const LineDef *destination(DWORD Index) const { return Index < Destinations ? &Lines[Index] : nullptr; }
  const LineDef *source(DWORD Destination, DWORD Index) const;
};

// This process's tree, read once.
const MixerTree &mixerTree();

// Line identifiers: a destination is its index, a source adds its index + 1
// in the upper half.
inline DWORD lineIdOf(DWORD Destination, DWORD Source, bool IsSource) {
  return IsSource ? ((Source + 1) << 16) | Destination : Destination;
}

// The values the shared state holds for all controls together; a tree that
// asks for more loses the controls past them.
inline constexpr size_t MaxValueSlots = 256;

inline constexpr DWORD VolumeMaximum = 0xFFFF;
inline constexpr DWORD VolumeDefault = 0xC000;

} // namespace tavisk::mm
