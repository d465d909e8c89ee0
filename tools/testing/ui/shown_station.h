// Which station a video renderer last drew, from the code strip the stand-in
// TV card puts along the top of every picture: for tests that tune and look.
#pragma once

#include "platform/dshow/control.h"
#include "platform/dshow/tvcard/picture.h"
#include "tools/testing/ui/image_compare.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavisk::testing::ui {

// The station number, or -1 before a picture was drawn. The picture goes
// through the PNG at HostPath (a host path the test owns).
inline int shownStation(ITaviskRenderProbe *Drawn, const std::string &HostPath) {
  if (Drawn->WriteLastFrame(("Z:" + HostPath).c_str()) != S_OK)
    return -1;
  std::optional<tavisk::ui::Image> Picture = loadPng(HostPath);
  if (!Picture)
    return -1;
  constexpr int StripLines = 16;
  std::vector<uint8_t> Luma(size_t(Picture->Width) * StripLines);
  for (int Y = 0; Y < StripLines; ++Y)
    for (int X = 0; X < Picture->Width; ++X) {
      uint32_t P = Picture->at(X, Y);
      Luma[size_t(Y) * Picture->Width + X] =
          uint8_t((((P >> 16) & 0xFF) * 77 + ((P >> 8) & 0xFF) * 150 + (P & 0xFF) * 29) >> 8);
    }
  return int(tavisk::tvcard::readStrip(Luma.data(), Picture->Width, Picture->Width, StripLines) >> 16);
}

} // namespace tavisk::testing::ui
