// The thumbnail palette converter of a connection: a 256-colour palette that
// the client sets, a table giving the palette index of every 12-bit colour,
// and the error-diffusion conversion of an index thumbnail to indices.
//
// Only entries 16 to 255 are ever chosen: the client's system keeps the
// first sixteen for itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tvserver {

class ThumbnailPalette {
public:
  static constexpr int Width = 80;
  static constexpr int Height = 60;
  static constexpr int Pixels = Width * Height;
  static constexpr size_t PackedBytes = Pixels * 3 / 2; // 12 bits a pixel
  static constexpr int FirstChoice = 16;                // entries below are never chosen

  struct Rgb {
    uint8_t Red, Green, Blue;
  };

  // Reads 256 colours "rrggbb" (base 16) separated by blanks; colours after
  // the 256th are ignored. False, and the palette unchanged, when fewer
  // than 256 are present.
  bool setFromText(const char *Text);
  // Sets the palette; the table follows at the next lookup or conversion,
  // so a palette that is replaced before it is used costs nothing.
  void setPalette(const std::array<Rgb, 256> &Colours);
  bool hasPalette() const { return PaletteSet; }

  // The table entry of a 12-bit colour (components in stored order: blue,
  // green, red, one nibble each, blue in the top nibble).
  uint8_t lookup(unsigned Colour12) {
    ensureTable();
    return Table[Colour12 & 0xFFF];
  }

  // Converts one packed thumbnail (PackedBytes) into Pixels palette indices
  // with Floyd-Steinberg error diffusion. Before a palette is set every
  // pixel maps to index 0, measured against black.
  void convert(std::span<const uint8_t, PackedBytes> Packed, std::span<uint8_t, Pixels> Out);

private:
  void ensureTable() {
    if (TableStale)
      buildTable();
    TableStale = false;
  }
  void buildTable();

  std::array<Rgb, 256> Palette{};
  std::array<uint8_t, 4096> Table{};
  std::array<uint8_t, Pixels * 3> Work{}; // one expanded thumbnail, 3 bytes a pixel
  bool PaletteSet = false;
  bool TableStale = false; // the palette changed since the table was built
};

} // namespace tvserver
