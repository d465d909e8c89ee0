// Colour tables for palette-based DIBs that gdi writes itself.
#include "platform/gdi/internal/dib.h"

#include <array>

namespace tavisk::gdi {

namespace {

constexpr RGBQUAD kMono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// The sixteen colours of the classic display (blue, green, red order).
constexpr RGBQUAD kSixteen[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0},   {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0},
};

// 256 entries: the sixteen above, a 6 x 6 x 6 colour cube, then 24 greys.
std::array<RGBQUAD, 256> makeTwoFiftySix() {
  std::array<RGBQUAD, 256> t{};
  size_t i = 0;
  for (const RGBQUAD &c : kSixteen)
    t[i++] = c;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        t[i++] = {BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0};
  for (int k = 0; i < t.size(); ++k, ++i) {
    BYTE v = BYTE(8 + k * 10);
    t[i] = {v, v, v, 0};
  }
  return t;
}

const std::array<RGBQUAD, 256> kTwoFiftySix = makeTwoFiftySix();

}  // namespace

const RGBQUAD *defaultColours(WORD bitCount, DWORD &count) {
  switch (bitCount) {
  case 1: count = 2; return kMono;
  case 4: count = 16; return kSixteen;
  case 8: count = 256; return kTwoFiftySix.data();
  default: count = 0; return nullptr;
  }
}

}  // namespace tavisk::gdi
