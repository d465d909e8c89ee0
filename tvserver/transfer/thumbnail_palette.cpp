#include "tvserver/transfer/thumbnail_palette.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tvserver {

static bool isBlank(char C) { return C == ' ' || C == '\t'; }

bool ThumbnailPalette::setFromText(const char *Text) {
  std::array<Rgb, 256> Colours{};
  size_t Count = 0;
  const char *P = Text;
  while (Count < Colours.size()) {
    while (*P && isBlank(*P))
      ++P;
    if (!*P)
      break;
    const char *End = P;
    while (*End && !isBlank(*End))
      ++End;
    // A token that is not a base-16 number counts as black, as strtoul's 0;
    // only its first digits are read, so no token can run past its end.
    char Token[16] = {};
    std::memcpy(Token, P, size_t(End - P) < sizeof Token - 1 ? size_t(End - P) : sizeof Token - 1);
    uint32_t Value = uint32_t(std::strtoul(Token, nullptr, 16));
    Colours[Count++] = Rgb{uint8_t(Value >> 16), uint8_t(Value >> 8), uint8_t(Value)};
    P = End;
  }
  if (Count < Colours.size())
    return false;
  setPalette(Colours);
  return true;
}

void ThumbnailPalette::setPalette(const std::array<Rgb, 256> &Colours) {
  Palette = Colours;
  PaletteSet = true;
  buildTable();
}

void ThumbnailPalette::buildTable() {
  // The nearest palette entry (sum of the three component distances, ties
  // to the lower index) of each of the 4096 colours. The distance splits
  // into a blue-green part shared by the 16 reds of a (blue, green) pair and
  // a red part that takes one of 16 values per entry, so the inner loops are
  // two loads and an add over the entries, which the compiler vectorises.
  constexpr int Choices = 256 - FirstChoice;
  std::array<std::array<uint16_t, Choices>, 16> RedDistance;
  for (int Red = 0; Red < 16; ++Red)
    for (int J = 0; J < Choices; ++J)
      RedDistance[size_t(Red)][size_t(J)] = uint16_t(std::abs(Palette[size_t(J + FirstChoice)].Red - Red * 16));
  std::array<uint16_t, Choices> BlueGreen, Distance;
  for (int Blue = 0; Blue < 16; ++Blue) {
    for (int Green = 0; Green < 16; ++Green) {
      for (int J = 0; J < Choices; ++J) {
        const Rgb &E = Palette[size_t(J + FirstChoice)];
        BlueGreen[size_t(J)] = uint16_t(std::abs(E.Blue - Blue * 16) + std::abs(E.Green - Green * 16));
      }
      for (int Red = 0; Red < 16; ++Red) {
        const std::array<uint16_t, Choices> &ForRed = RedDistance[size_t(Red)];
        uint16_t Least = UINT16_MAX;
        for (int J = 0; J < Choices; ++J) {
          Distance[size_t(J)] = uint16_t(BlueGreen[size_t(J)] + ForRed[size_t(J)]);
          Least = std::min(Least, Distance[size_t(J)]);
        }
        int Best = int(std::find(Distance.begin(), Distance.end(), Least) - Distance.begin());
        Table[size_t(Blue << 8 | Green << 4 | Red)] = uint8_t(Best + FirstChoice);
      }
    }
  }
}

static uint8_t clampByte(int V) { return uint8_t(V < 0 ? 0 : V > 255 ? 255 : V); }

void ThumbnailPalette::convert(std::span<const uint8_t, PackedBytes> Packed, std::span<uint8_t, Pixels> Out) {
  // Two pixels lie in three bytes, high nibble first; every nibble becomes
  // one 8-bit component (nibble << 4).
  for (size_t I = 0; I < Packed.size(); ++I) {
    Work[2 * I] = uint8_t(Packed[I] & 0xF0);
    Work[2 * I + 1] = uint8_t(Packed[I] << 4);
  }
  auto pixel = [this](int Row, int Column) { return &Work[size_t(Row * Width + Column) * 3]; };
  auto indexOf = [this](const uint8_t *C) {
    return Table[size_t((C[0] >> 4) << 8 | (C[1] >> 4) << 4 | (C[2] >> 4))];
  };

  for (int Row = 0; Row < Height - 1; ++Row) {
    for (int Column = 0; Column < Width; ++Column) {
      uint8_t *C = pixel(Row, Column);
      uint8_t Index = indexOf(C);
      Out[size_t(Row * Width + Column)] = Index;
      if (Column == Width - 1)
        continue; // the last column passes no error on
      const Rgb &E = Palette[Index];
      const int Error[3] = {C[0] - E.Blue, C[1] - E.Green, C[2] - E.Red};
      // Floyd-Steinberg shares: 7/16 right, 5/16 below, 1/16 below right,
      // 3/16 below left; arithmetic shifts round towards minus infinity.
      uint8_t *Right = pixel(Row, Column + 1);
      uint8_t *Below = pixel(Row + 1, Column);
      uint8_t *BelowRight = pixel(Row + 1, Column + 1);
      uint8_t *BelowLeft = Column > 0 ? pixel(Row + 1, Column - 1) : nullptr;
      for (int K = 0; K < 3; ++K) {
        int Ek = Error[K];
        Right[K] = clampByte(Right[K] + ((Ek * 7) >> 4));
        Below[K] = clampByte(Below[K] + ((Ek * 5) >> 4));
        BelowRight[K] = clampByte(BelowRight[K] + (Ek >> 4));
        if (BelowLeft)
          BelowLeft[K] = clampByte(BelowLeft[K] + ((Ek * 3) >> 4));
      }
    }
  }
  for (int Column = 0; Column < Width; ++Column)
    Out[size_t((Height - 1) * Width + Column)] = indexOf(pixel(Height - 1, Column));
}

} // namespace tvserver
