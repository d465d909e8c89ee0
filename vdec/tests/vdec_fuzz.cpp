// Fuzz target: an elementary stream fed to the decoder in pieces, built
// once per build of the library (each against its own core).
//
// The first byte chooses the output format, the decode mask and whether
// post-processing runs; the second how the data is cut into pieces (the
// caller appends data between calls, as a demultiplexer does). Only
// crashes, sanitizer reports and hangs count.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vdec/vdec.h"

// Large pictures only make runs slow without reaching other code: inputs
// whose sequence headers (or size extensions) ask for more than 512 x 512
// are passed over.
static bool picturesSmall(const uint8_t *P, size_t Size) {
  for (size_t I = 0; I + 7 < Size; ++I) {
    if (P[I] != 0 || P[I + 1] != 0 || P[I + 2] != 1)
      continue;
    if (P[I + 3] == 0xB3) {
      int W = P[I + 4] << 4 | P[I + 5] >> 4, H = (P[I + 5] & 15) << 8 | P[I + 6];
      if (W > 512 || H > 512)
        return false;
    }
    if (P[I + 3] == 0xB5 && (P[I + 4] >> 4) == 1 && ((P[I + 5] & 1) || (P[I + 6] & 0xE0)))
      return false;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 2 || !picturesSmall(Data + 2, Size - 2))
    return 0;
  const uint8_t Options = Data[0], Cut = Data[1];
  std::vector<uint8_t> Stream(Data + 2, Data + Size);
  // Room for the biggest picture the decoder accepts in the widest format
  // on either side of the middle, where a negative pitch starts: a picture
  // whose size changes inside a call still lands in the buffer (a pitch
  // below the new row size is refused by the decoder itself).
  constexpr size_t Half = 4096u * 4096u * 3u;
  static std::vector<uint8_t> Output(2 * Half);
  static const int32_t Formats[8] = {1, 3, 5, 7, 2, 1, 3, 0};
  static const int32_t Bytes[8] = {2, 3, 2, 2, 2, 2, 3, 2};

  DecodeFrameDesc D{};
  D.outputFormat = Formats[Options & 7];
  D.decodeMask = (Options >> 3) & 7;
  D.progscan = (Options >> 6) & 1;
  const bool Post = Options & 0x80;
  D.MPEGpostSwitch = D.MPEGpostSwitch2 = Post;
  D.VerticalDeblock = D.HorizontalDeblock = D.TemporalIIR = 1;
  D.StrongDiv = 40;
  D.MediumDiv = 30;
  D.WeakDiv = 20;
  D.EdgeThr = 8;
  D.CorrThr = 12;
  D.IIRMode = Cut & 7;           // 4-7 are out of range on purpose
  D.DBmode = (Cut >> 3) & 7;     // 0 and 4-7 too
  D.outputBuffer = Output.data();

  const uint8_t *Base = Stream.data();
  const uint8_t *Current = Base;
  const uint8_t *End = Base + (Stream.empty() ? 0 : (Cut & 0x40 ? Stream.size() / 2 : Stream.size()));
  int32_t Bit = 0;
  VDEC_EXPORT_NAME(MpegDecInit)(&Current, &End, &Bit);
  for (int Call = 0; Call < 64; ++Call) {
    int Width = D.width > 16 && D.width <= 4096 ? D.width : 16;
    D.outputPitch = Width * Bytes[Options & 7];
    if (Cut & 0x80)
      D.outputPitch = -D.outputPitch;
    D.outputBuffer = D.outputPitch < 0 ? Output.data() + Half : Output.data();
    if (VDEC_EXPORT_NAME(MpegDecAFrame)(&D) != 0) {
      if (End == Base + Stream.size())
        break;
      End = Base + Stream.size();  // the rest of the data arrives
    }
    if (Call == 20)
      VDEC_EXPORT_NAME(MpegDecDiscon)();
  }
  VDEC_EXPORT_NAME(MpegDecExit)();
  return 0;
}
