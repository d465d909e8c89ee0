// Writes Count distinct values as fast as it can, for the tests of several
// processes writing one store at once.
//   k2_writer reg <tag> <count> <key under HKEY_LOCAL_MACHINE>
//   k2_writer ini <tag> <count> <profile suite path>
// Exit 0 when every write succeeded, 1 otherwise.
#include "platform/kernel/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int Argc, char **Argv) {
  if (Argc != 5)
    return 3;
  std::string Mode = Argv[1], Tag = Argv[2];
  int Count = std::atoi(Argv[3]);
  const char *Target = Argv[4];
  bool Ok = true;
  if (Mode == "reg") {
    for (int I = 0; I < Count; ++I) {
      // Open the key anew each time: creating it races with the other writer.
      // A failure says which call gave which code, for the test's log.
      HKEY Key = nullptr;
      LONG Created = RegCreateKeyEx(HKEY_LOCAL_MACHINE, Target, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr);
      if (Created != ERROR_SUCCESS) {
        std::fprintf(stderr, "k2_writer %s: RegCreateKeyEx %d gave %ld\n", Tag.c_str(), I, long(Created));
        Ok = false;
        continue;
      }
      std::string Name = Tag + "-" + std::to_string(I);
      DWORD Value = static_cast<DWORD>(I);
      LONG Set = RegSetValueEx(Key, Name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
      if (Set != ERROR_SUCCESS) {
        std::fprintf(stderr, "k2_writer %s: RegSetValueEx %d gave %ld\n", Tag.c_str(), I, long(Set));
        Ok = false;
      }
      RegCloseKey(Key);
    }
  } else if (Mode == "ini") {
    for (int I = 0; I < Count; ++I) {
      std::string Name = Tag + "-" + std::to_string(I);
      Ok &= WritePrivateProfileString("Shared", Name.c_str(), std::to_string(I).c_str(), Target) != FALSE;
    }
  } else {
    return 3;
  }
  return Ok ? 0 : 1;
}
