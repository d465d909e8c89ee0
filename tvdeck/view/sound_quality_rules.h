// The rules behind the viewer's sound and quality commands: the sound modes
// each region family offers and their order in the cycle, the volume step,
// the grade text of a recording quality, and the shape the model gives the
// frame menu's sound and quality submenus. Plain functions, so the view's
// handlers only fetch their inputs and apply the result.
#pragma once

#include "platform/user/user.h"

#include <array>
#include <string>

namespace tvdeck {

// TV sound modes (the values the capture component takes).
inline constexpr DWORD SoundMono = 1, SoundStereo = 2, SoundMain = 0x12, SoundSub = 0x22, SoundMainSub = 0x42;

// The sound menu's four slots: the mode and caption text of each; mode 0 is
// an empty slot. Regions 81 and 1 (LanguageOnly) offer main, sub and both;
// the others mono, stereo, main and sub.
struct SoundSlots {
  std::array<DWORD, 4> Mode{};
  std::array<UINT, 4> Caption{};
};
SoundSlots soundSlotsOf(bool LanguageOnly);

// The mode the cycle key goes to from Mode. Regions 81 and 1 leave a mode
// outside their three alone; the others start again at mono.
DWORD nextSoundMode(DWORD Mode, bool LanguageOnly);

// The master volume (0 to 32767) one step of Rate x full scale up or down;
// the result stays within 1 to 32766.
DWORD stepVolume(DWORD Volume, bool Up, double Rate);

// The grade text shown after a quality slot's caption; 0 for none.
UINT qualityGradeText(int Quality);

// Where the model's submenus lie in the frame menu: the settings menu is
// top-level menu 3, the sound submenu its item 3, the quality submenu its
// item 5 (followed by a separator).
inline constexpr int SettingsMenuPos = 3, SoundSubmenuPos = 3, QualitySubmenuPos = 5;

// The settings menu of Bar; null when the bar has none.
HMENU settingsMenuOf(HMENU Bar);
// Shapes the sound submenu for the family: regions 81 and 1 lose the fourth
// item. False when the bar has no sound submenu.
bool shapeSoundMenu(HMENU Bar, bool LanguageOnly);

// A quality slot: quality 3 marks an empty slot.
inline constexpr int NoQuality = 3;
struct QualitySlot {
  int Quality = NoQuality;
  std::string Caption;
  bool empty() const { return Quality == NoQuality || Caption.empty(); }
};
inline constexpr UINT FirstQualityCommand = 32920;
// Shapes the quality submenu for Available qualities of the model (fewer
// than two take the submenu and the separator after it out of the settings
// menu) and deletes the items of the empty slots. False when the bar has no
// quality submenu.
bool shapeQualityMenu(HMENU Bar, int Available, const std::array<QualitySlot, 3> &Slots);

} // namespace tvdeck
