// Which station a video renderer or a window last drew, from the code strip
// the stand-in TV card puts into every picture: for tests that tune and look.
#pragma once

#include "platform/dshow/control.h"
#include "platform/dshow/tvcard/picture.h"
#include "tools/testing/ui/image_compare.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::testing::ui {

// The strip's 24-bit code in an image that shows a picture of the card's,
// filling it or scaled into Picture (which may reach past the image's edges,
// as a viewer's window pushes the picture's edges outside).
inline uint32_t stripIn(const tavisk::ui::Image &Image, std::optional<tavisk::tvcard::Box> Picture = std::nullopt) {
  std::vector<uint8_t> Luma(size_t(Image.Width) * size_t(Image.Height));
  for (int Y = 0; Y < Image.Height; ++Y)
    for (int X = 0; X < Image.Width; ++X) {
      const uint32_t P = Image.at(X, Y);
      Luma[size_t(Y) * size_t(Image.Width) + size_t(X)] =
          uint8_t((((P >> 16) & 0xFF) * 77 + ((P >> 8) & 0xFF) * 150 + (P & 0xFF) * 29) >> 8);
    }
  return tavisk::tvcard::readStrip(Luma.data(), Image.Width, Image.Width, Image.Height,
                                   Picture.value_or(tavisk::tvcard::Box{0, 0, Image.Width, Image.Height}));
}

// The station number, or -1 before a picture was drawn. The picture goes
// through the PNG at HostPath (a host path the test owns).
inline int shownStation(ITaviskRenderProbe *Drawn, const std::string &HostPath) {
  if (Drawn->WriteLastFrame(("Z:" + HostPath).c_str()) != S_OK)
    return -1;
  std::optional<tavisk::ui::Image> Picture = loadPng(HostPath);
  if (!Picture)
    return -1;
  return int(stripIn(*Picture) >> 16);
}

} // namespace tavisk::testing::ui
