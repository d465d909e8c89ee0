/*
 * Answers sound, volume and grade questions from the arguments alone, with no state kept between
 * calls. The two shaping functions instead edit the menu they are handed, both reaching it through
 * settingsMenuOf. Either may run first, since trimming the sound submenu moves nothing in the
 * settings menu itself.
 */
#include "tvdeck/view/sound_quality_rules.h"

namespace tvdeck {

namespace {
constexpr UINT IdsSoundMono = 63540, IdsSoundStereo = 63541, IdsSoundMain = 63542, IdsSoundSub = 63544;
// One resource library serves both families, so the bilingual family's
// captions have texts of their own.
constexpr UINT IdsLanguageMain = 63545, IdsLanguageSub = 63546, IdsLanguageBoth = 63547;
constexpr UINT IdsGradeBest = 63530, IdsGradeGood = 63531, IdsGradeLong = 63532;
} // namespace

// Mode and Caption share an index. The language family's zero fourth slot matches the item
// shapeSoundMenu deletes at position 3.
SoundSlots soundSlotsOf(bool LanguageOnly) {
  SoundSlots Slots;
  if (LanguageOnly) {
    Slots.Mode = {SoundMain, SoundSub, SoundMainSub, 0};
    Slots.Caption = {IdsLanguageMain, IdsLanguageSub, IdsLanguageBoth, 0};
  } else {
    Slots.Mode = {SoundMono, SoundStereo, SoundMain, SoundSub};
    Slots.Caption = {IdsSoundMono, IdsSoundStereo, IdsSoundMain, IdsSoundSub};
  }
  return Slots;
}

DWORD nextSoundMode(DWORD Mode, bool LanguageOnly) {
  if (LanguageOnly) {
    switch (Mode) {
    case SoundMain: return SoundSub;
    case SoundSub: return SoundMainSub;
    case SoundMainSub: return SoundMain;
    default: return Mode;
    }
  }
  switch (Mode) {
  case SoundMono: return SoundStereo;
  case SoundStereo: return SoundMain;
  case SoundMain: return SoundSub;
  // Sub wraps round to mono here, and so does a mode outside the cycle, such as SoundMainSub.
  default: return SoundMono;
  }
}

// Limits are tested on the double, before the cast, because a negative value has no valid DWORD
// conversion. With Rate 0.1 a step is 3276.7: 30000 goes up to 32766, 10000 to 13276, and 3000
// down to 1.
DWORD stepVolume(DWORD Volume, bool Up, double Rate) {
  const double Step = Rate * 32767.0;
  if (Up) {
    const double Raised = double(Volume) + Step;
    return Raised >= 32767.0 ? 32766 : DWORD(Raised);
  }
  const double Lowered = double(Volume) - Step;
  return Lowered < 1.0 ? 1 : DWORD(Lowered);
}

UINT qualityGradeText(int Quality) {
  switch (Quality) {
  case 0: case 19: case 21: case 23: case 26: case 29: return IdsGradeLong;
  case 1: case 15: case 17: case 20: case 22: case 24: case 27: return IdsGradeGood;
  case 2: case 18: case 25: case 28: return IdsGradeBest;
  default: return 0;
  }
}

HMENU settingsMenuOf(HMENU Bar) { return Bar ? GetSubMenu(Bar, SettingsMenuPos) : nullptr; }

bool shapeSoundMenu(HMENU Bar, bool LanguageOnly) {
  const HMENU Settings = settingsMenuOf(Bar);
  const HMENU Sound = Settings ? GetSubMenu(Settings, SoundSubmenuPos) : nullptr;
  if (!Sound)
    return false;
  if (LanguageOnly)
    DeleteMenu(Sound, 3, MF_BYPOSITION);
  return true;
}

bool shapeQualityMenu(HMENU Bar, int Available, const std::array<QualitySlot, 3> &Slots) {
  const HMENU Settings = settingsMenuOf(Bar);
  if (!Settings || !GetSubMenu(Settings, QualitySubmenuPos))
    return false;
  if (Available < 2) {
    // The submenu, then the separator that has moved up to its place.
    DeleteMenu(Settings, QualitySubmenuPos, MF_BYPOSITION);
    DeleteMenu(Settings, QualitySubmenuPos, MF_BYPOSITION);
  }
  // Deleting by command keeps earlier deletions from shifting later items. If the submenu is
  // already gone, the commands are simply not found.
  for (UINT Index = 0; Index < Slots.size(); ++Index)
    if (Slots[Index].empty())
      DeleteMenu(Settings, FirstQualityCommand + Index, MF_BYCOMMAND);
  return true;
}

} // namespace tvdeck
