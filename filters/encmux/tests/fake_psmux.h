// A psmux stand-in for the worker's tests: it records every call and gives
// a few bytes per pass, a thumbnail when asked, and ends once both last
// flags have come.
#pragma once

#include "filters/encmux/library_binding.h"

#include <vector>

namespace encmux::test {

struct FakePsmux {
  struct Picture {
    DWORD Frame, CopiesAfter, Last, Level;
  };
  struct Block {
    DWORD Samples, Last;
    int16_t First;
  };
  std::vector<Picture> Pictures;
  std::vector<Block> Blocks;
  std::vector<const char *> Calls;
  std::vector<uint8_t> Header = std::vector<uint8_t>(2048, 0x5E);
  std::vector<uint8_t> Pass = std::vector<uint8_t>(100, 0x77);
  std::vector<uint8_t> EndCode = {0, 0, 1, 0xB9};
  std::vector<uint8_t> Thumbnail = std::vector<uint8_t>(7200, 0x3C);
  uint8_t *ThumbnailSlots[1] = {nullptr};
  bool Pending = false;
  bool VideoEnded = false, AudioEnded = false;
  bool ThumbnailEveryPass = true;
  DWORD FailSetup = 0;
  int Exits = 0;

  static FakePsmux *&current() {
    static FakePsmux *Current = nullptr;
    return Current;
  }
  PsmuxBinding binding();
};

} // namespace encmux::test
