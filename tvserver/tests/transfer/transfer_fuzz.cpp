// Client bytes through the palette text parser, the thumbnail conversion
// and the pack-header rate. The first byte chooses the target.
#include "tvserver/transfer/thumbnail_palette.h"
#include "tvserver/transfer/upload_length.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0)
    return 0;
  uint8_t Choice = Data[0];
  ++Data;
  --Size;
  tvserver::ThumbnailPalette Converter;
  switch (Choice % 3) {
  case 0: {
    std::string Text(reinterpret_cast<const char *>(Data), Size);
    Converter.setFromText(Text.c_str());
    break;
  }
  case 1: {
    // A palette from the input's first bytes, then one thumbnail.
    std::array<tvserver::ThumbnailPalette::Rgb, 256> Colours{};
    for (size_t I = 0; I < Colours.size() && 3 * I + 2 < Size; ++I)
      Colours[I] = {Data[3 * I], Data[3 * I + 1], Data[3 * I + 2]};
    Converter.setPalette(Colours);
    std::array<uint8_t, tvserver::ThumbnailPalette::PackedBytes> Packed{};
    for (size_t I = 0; I < Packed.size() && I < Size; ++I)
      Packed[I] = Data[Size - 1 - I];
    std::array<uint8_t, tvserver::ThumbnailPalette::Pixels> Out{};
    Converter.convert(Packed, Out);
    break;
  }
  default:
    tvserver::recordingSeconds(std::span<const uint8_t>(Data, Size), Size * 1000003ull);
    break;
  }
  return 0;
}
