/*
 * Translates between the sound-channel numbers kept in the settings and the TV audio modes, with
 * one table pair for language-only regions and another for the rest.
 */
#include "tvdeck/settings/audio_modes.h"

namespace tvdeck {

namespace {

constexpr DWORD Mono = 1, Stereo = 2, LanguageA = 18, LanguageB = 34, LanguageC = 66;

bool choosesLanguageOnly(int Region) { return Region == 81 || Region == 1; }

} // namespace

DWORD audioModeFromStored(DWORD Stored, int Region) {
  if (choosesLanguageOnly(Region)) {
    switch (Stored) {
    case 2: return LanguageB;
    case 3: return LanguageC;
    default: return LanguageA;
    }
  }
  switch (Stored) {
  case 2: return Stereo;
  case 3: return LanguageA;
  case 4: return LanguageB;
  default: return Mono;
  }
}

// Modes a region cannot store become 1, so language C (66) saved in region 44 reads back as mono.
DWORD storedFromAudioMode(DWORD Mode, int Region) {
  if (choosesLanguageOnly(Region)) {
    switch (Mode) {
    case LanguageB: return 2;
    case LanguageC: return 3;
    default: return 1;
    }
  }
  switch (Mode) {
  case Stereo: return 2;
  case LanguageA: return 3;
  case LanguageB: return 4;
  default: return 1;
  }
}

} // namespace tvdeck
