// Loads qualtab by name and ends with the number of quality rows it read, or
// 200 when the library refused to load. Built into a folder of its own, so a
// test can place data files beside the running program.
#include "lookup/qualtab/qualtab.h"

#include "platform/kernel/kernel.h"

int main() {
  HMODULE Qualtab = LoadLibrary("qualtab.dll");
  if (!Qualtab)
    return 200;
  auto Count = reinterpret_cast<decltype(&QualtabGetTapeQualityNum)>(
      reinterpret_cast<void *>(GetProcAddress(Qualtab, "QualtabGetTapeQualityNum")));
  return Count ? Count() : 201;
}
