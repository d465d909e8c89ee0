// The viewer's settings: the per-user key with its seven values written on
// first use, read once at start and written back when the view or the frame
// asks; the few machine values that decide layout details.
#pragma once

#include "tvdeck/trace/trace_writer.h"

#include "platform/kernel/kernel.h"

#include <string>

namespace tvdeck {

inline constexpr const char *ViewerKeyPath = "Software\\Corvane Corporation\\Tavisk\\Vidmora Video Recorder";
inline constexpr const char *DefaultWindowPos = "0:1:-1:-1:-1:-1:149:166:795:747";

struct ViewerSettings {
  DWORD TVAudioMode = 18;      // a TV audio mode (1 mono, 2 stereo, 18/34/66 languages A/B/C)
  DWORD CapsuleAudioMode = 18; // the same, for capsule playback
  bool PlaybackDeck = false;   // "Deck Information"
  DWORD LastTapeID = 1;        // "Tape ID"
  DWORD MouseWheel = 1;
  std::string WindowPos = DefaultWindowPos;
  bool TraceEnabled = false;   // "Trace Enable" exists and is 0
  std::string TraceFilePath;   // "TRACE FILE PATH"
};

// Creates the per-user key with its defaults on first use; otherwise reads
// each value, one missing or of another type keeping its first-use default.
// Region is the model's region number (81, 1 or another).
void readSettings(ViewerSettings &Settings, int Region);
// Writes the values back; nothing when the key had to be created again.
void writeSettings(const ViewerSettings &Settings, int Region);

// "Last Play OffSet": written only into a key that already exists.
void writeLastPlayOffset(DWORD Position);
DWORD readLastPlayOffset();
// "Display OffSet", 0 when missing.
DWORD readDisplayOffset();
// Machine value "CanChangeAspect": 1 exactly when it exists and is 0.
bool canChangeAspect(TraceWriter &Trace);

} // namespace tvdeck
