/*
 * Builds the tuning in two layers: an EncmuxTuning with its built-in defaults, then single fields
 * overwritten from the registry. Numbers are passed on as stored, zero included, so the code that
 * uses a field has to deal with its range.
 */
#include "filters/encmux/tuning.h"

#include "platform/kernel/kernel.h"

namespace encmux {

static void readDword(HKEY Key, const char *Name, DWORD &Value) {
  DWORD Type = 0, Read = 0, Size = sizeof Read;
  // Only a four-byte REG_DWORD is taken over. Reading into a local first keeps the default when
  // the query fails, the type differs or the data is shorter.
  if (RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Read), &Size) == ERROR_SUCCESS &&
      Type == REG_DWORD && Size == sizeof Read)
    Value = Read;
}

EncmuxTuning readTuning() {
  EncmuxTuning Tuning;
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\encmux", 0, KEY_READ, &Key) !=
      ERROR_SUCCESS)
    return Tuning;
  readDword(Key, "Thread Priority", Tuning.ThreadPriority);
  readDword(Key, "Video Max Alloc Buffs", Tuning.VideoMaxBuffers);
  readDword(Key, "Video Giveup Alloc Buffs", Tuning.VideoGiveupBuffers);
  readDword(Key, "Audio Max Alloc Buffs", Tuning.AudioMaxBuffers);
  readDword(Key, "Audio Giveup Alloc Buffs", Tuning.AudioGiveupBuffers);
  readDword(Key, "Input Max Dropped Frame", Tuning.InputMaxDroppedFrame);
  readDword(Key, "Supply Every Frame", Tuning.SupplyEveryFrame);
  readDword(Key, "Supply Max Percent", Tuning.SupplyMaxPercent);
  readDword(Key, "Supply Null Max Percent", Tuning.SupplyNullMaxPercent);
  readDword(Key, "Supply Go", Tuning.SupplyGo);
  readDword(Key, "Supply Null Start", Tuning.SupplyNullStart);
  readDword(Key, "Supply Null Stop", Tuning.SupplyNullStop);
  readDword(Key, "Is Supply Null Buffer", Tuning.IsSupplyNullBuffer);
  RegCloseKey(Key);
  return Tuning;
}

} // namespace encmux
