/*
 * Stores each setting as a REG_DWORD under one HKEY_LOCAL_MACHINE key. The public functions differ
 * only in value name and default and share two helpers, which open and close the key on every
 * call, so nothing is cached between calls.
 */
#include "irremote/feedback_settings.h"

#include "platform/kernel/kernel.h"

namespace irremote {
namespace {

constexpr const char *MachineKey = "software\\Corvane Corporation\\Tavisk\\irremote";

int readOrSetDefault(const char *Name, int Default) {
  HKEY Key = nullptr;
  // Write access is needed even for reading, because a missing value is filled in; if it is
  // refused, Default is returned even where a value is stored.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MachineKey, 0, KEY_READ | KEY_WRITE, &Key) != ERROR_SUCCESS)
    return Default;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  int Result = Default;
  // A value of another type counts as missing and is replaced by Default as a REG_DWORD. Data
  // longer than four bytes fails the query and ends the same way.
  if (RegQueryValueExA(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) == ERROR_SUCCESS &&
      Type == REG_DWORD) {
    Result = static_cast<int>(Value);
  } else {
    const DWORD Stored = static_cast<DWORD>(Default);
    RegSetValueExA(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Stored), sizeof Stored);
  }
  RegCloseKey(Key);
  return Result;
}

void write(const char *Name, int Value) {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MachineKey, 0, KEY_WRITE, &Key) != ERROR_SUCCESS)
    return;
  const DWORD Stored = static_cast<DWORD>(Value);
  RegSetValueExA(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Stored), sizeof Stored);
  RegCloseKey(Key);
}

} // namespace

int readRemoconUIPosition() { return readOrSetDefault("RemoconUIPosition", 1); }
int readRemoconUIFadeoutMode() { return readOrSetDefault("RemoconUIFadeoutMode", 1); }
int readRemoconUIFontSize() { return readOrSetDefault("RemoconUIFontSize", 0); }
void writeRemoconUIPosition(int Value) { write("RemoconUIPosition", Value); }
void writeRemoconUIFadeoutMode(int Value) { write("RemoconUIFadeoutMode", Value); }
void writeRemoconUIFontSize(int Value) { write("RemoconUIFontSize", Value); }
int readPcCategoryCodeID(int Current) { return readOrSetDefault("PCCategoryCodeID", Current); }
void writePcCategoryCodeID(int Id) { write("PCCategoryCodeID", Id); }

} // namespace irremote
