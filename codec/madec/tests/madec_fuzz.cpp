// Fuzz target for the Layer I/II decoder core: the input is a stream of
// frames decoded one after the other, as a filter would, from an exactly
// sized copy so that any read past the end is caught. Work is capped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/madec/madec_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > (1 << 16))
    return 0;
  std::unique_ptr<uint8_t[]> Copy(new uint8_t[Size ? Size : 1]);
  if (Size)
    std::memcpy(Copy.get(), Data, Size);
  AudioDecoderState State;
  AudioHeader Header;
  madecInit(&State, &Header);
  int16_t Pcm[1152 * 2];
  const uint8_t *P = Copy.get(), *End = Copy.get() + Size;
  for (int Frame = 0; Frame < 256 && P < End; ++Frame) {
    AudioFrameDesc D{P, Pcm, 0, 0, 0, 6400, static_cast<uint32_t>((End - P) * 8)};
    madecDecodeFrame(&D, &State, &Header);
    if (D.dwResult == MADEC_OK && D.pInput > P)
      P = D.pInput;
    else if (D.dwResult == MADEC_MORE_DATA || D.dwResult == MADEC_NO_SYNC)
      break;
    else
      ++P;  // skip the refused header and look for the next
  }
  madecFree(&State);
  return 0;
}
