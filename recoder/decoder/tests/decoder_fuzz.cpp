// libFuzzer entry point for the decoder's four calls. The first input byte
// chooses the decode mask, the output format and post-processing; the rest
// is the elementary stream. Work per input is capped: at most 64 decoding
// steps, inputs with pictures above 1024 x 1024 are passed over, and
// pictures are converted only when every sequence header of the input
// declares at most 512 x 512 pixels (the output buffer's size).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recoder/decoder/mpeg3dec.h"

static bool picturesWithin(const uint8_t *P, size_t N, int Limit) {
  for (size_t I = 0; I + 4 <= N; ++I) {
    if (P[I] || P[I + 1] || P[I + 2] != 1)
      continue;
    if (I + 8 > N && (P[I + 3] == 0xB3 || P[I + 3] == 0xB5))
      return false;  // a header cut short reads zeros: take no chances
    if (P[I + 3] == 0xB3) {
      int W = (P[I + 4] << 4) | (P[I + 5] >> 4);
      int H = ((P[I + 5] & 15) << 8) | P[I + 6];
      if (W > Limit || H > Limit)
        return false;
    }
    // A sequence extension with size extension bits makes it larger still.
    if (P[I + 3] == 0xB5 && (P[I + 4] >> 4) == 1 && ((P[I + 5] & 1) || (P[I + 6] & 0xE0)))
      return false;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1)
    return 0;
  static const int32_t Formats[8] = {0, 1, 3, 13, 15, 19, 20, 16};
  const uint8_t Config = Data[0];
  // The stream in its own allocation, so that reads past it are caught.
  std::vector<uint8_t> Stream(Data + 1, Data + Size);
  // Large pictures only cost time: the code paths are those of small ones.
  if (!picturesWithin(Stream.data(), Stream.size(), 1024))
    return 0;
  const uint8_t *Cur = Stream.data();
  const uint8_t *End = Cur + Stream.size();
  int32_t Bit = 0;
  DecoderInstance *D = nullptr;
  if (Mpeg3DecInit(&D, &Cur, &End, &Bit) != 0)
    return 0;

  static std::vector<uint8_t> Picture(2048 * 528 + 4096);
  DecodeFrameDesc Desc{};
  Desc.decodeMask = (Config & 7) ? (Config & 7) : 7;
  Desc.progscan = (Config >> 3) & 1;
  Desc.outputFormat = Formats[(Config >> 4) & 7];
  Desc.outputPitch = Desc.outputFormat == 13 || Desc.outputFormat >= 19 ? 16 : 2048;
  Desc.outputBuffer = picturesWithin(Stream.data(), Stream.size(), 512) ? Picture.data() : nullptr;
  if (Config & 0x80) {
    Desc.MPEGpostSwitch = Desc.MPEGpostSwitch2 = 1;
    Desc.VerticalDeblock = Desc.HorizontalDeblock = Desc.TemporalIIR = 1;
    Desc.StrongDiv = Desc.MediumDiv = Desc.WeakDiv = 60;
    Desc.EdgeThr = 10;
    Desc.CorrThr = 8;
    Desc.IIRMode = (Config >> 4) & 3;
    Desc.DBmode = 1 + ((Config >> 3) % 3);
  }
  for (int Step = 0; Step < 64; ++Step) {
    if (Mpeg3DecAFrame(D, &Desc) != 0)
      break;
    if (Step == 40)
      Mpeg3DecDiscon(D);
  }
  Mpeg3DecExit(D);
  return 0;
}
