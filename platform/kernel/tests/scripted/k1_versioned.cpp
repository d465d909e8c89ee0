// A program that finds its own resources through GetModuleHandle(NULL):
// exits 0 when its string and version block are there, 1 when not.
#include "platform/kernel/kernel.h"

#include <cstring>

int main() {
  char Text[64];
  if (LoadString(nullptr, 7, Text, sizeof Text) == 0 ||
      std::strcmp(Text, "from the program itself") != 0)
    return 1;
  HRSRC Version = FindResource(nullptr, MAKEINTRESOURCE(1), RT_VERSION);
  return Version && SizeofResource(nullptr, Version) > 0 ? 0 : 1;
}
