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
  TableStale = true;
}

void ThumbnailPalette::buildTable() {
  // The nearest entry from FirstChoice up (least sum of the three component
  // distances, the lower index on a tie) of each of the 4096 colours,
  // without measuring every entry against every colour. For one blue level
  // and one of the four quadrants (an entry's green at or below the
  // colour's, or at or above it; the same for red) the distance is
  //   |blue - B| + Sg * green + Sr * red - Sg * G - Sr * R,
  // so the best entry of a quadrant is the one of least key
  // (|blue - B| + Sg * green + Sr * red) among the entries in it: entries
  // are put in cells by their green and red levels, and minima are swept
  // across the cells in the quadrant's directions. A key carries the entry
  // in its low byte, so the least key is also the lowest entry of a tie.
  constexpr int Choices = 256 - FirstChoice;
  constexpr uint32_t None = UINT32_MAX;
  constexpr int Offset = 512; // keeps every key above zero
  using Cells = std::array<std::array<uint32_t, 17>, 17>;
  for (int Blue = 0; Blue < 16; ++Blue) {
    std::array<uint32_t, 256> Best; // by green level << 4 | red level
    Best.fill(None);
    for (int Sg : {-1, 1}) {
      for (int Sr : {-1, 1}) {
        Cells Least;
        for (auto &Row : Least)
          Row.fill(None);
        for (int J = 0; J < Choices; ++J) {
          const Rgb &E = Palette[size_t(J + FirstChoice)];
          int Key = std::abs(E.Blue - Blue * 16) + Sg * E.Green + Sr * E.Red + Offset;
          // The levels the entry serves: those at or above it (Sg < 0), or
          // at or below it.
          size_t G = size_t(Sg < 0 ? (E.Green + 15) / 16 : E.Green / 16);
          size_t R = size_t(Sr < 0 ? (E.Red + 15) / 16 : E.Red / 16);
          Least[G][R] = std::min(Least[G][R], uint32_t(Key) << 8 | uint32_t(J));
        }
        for (size_t R = 0; R < 17; ++R)
          for (size_t K = 1; K < 17; ++K) {
            size_t G = Sg < 0 ? K : 16 - K;
            Least[G][R] = std::min(Least[G][R], Least[Sg < 0 ? G - 1 : G + 1][R]);
          }
        for (size_t G = 0; G < 17; ++G)
          for (size_t K = 1; K < 17; ++K) {
            size_t R = Sr < 0 ? K : 16 - K;
            Least[G][R] = std::min(Least[G][R], Least[G][Sr < 0 ? R - 1 : R + 1]);
          }
        for (int G = 0; G < 16; ++G) {
          for (int R = 0; R < 16; ++R) {
            uint32_t Key = Least[size_t(G)][size_t(R)];
            if (Key == None)
              continue;
            uint32_t Distance = uint32_t(int(Key >> 8) - Offset - Sg * G * 16 - Sr * R * 16);
            uint32_t &Slot = Best[size_t(G << 4 | R)];
            Slot = std::min(Slot, Distance << 8 | (Key & 255));
          }
        }
      }
    }
    for (size_t GreenRed = 0; GreenRed < Best.size(); ++GreenRed)
      Table[size_t(Blue) << 8 | GreenRed] = uint8_t((Best[GreenRed] & 255) + FirstChoice);
  }
}

static uint8_t clampByte(int V) { return uint8_t(V < 0 ? 0 : V > 255 ? 255 : V); }

void ThumbnailPalette::convert(std::span<const uint8_t, PackedBytes> Packed, std::span<uint8_t, Pixels> Out) {
  ensureTable();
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
