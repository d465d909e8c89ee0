// Format blocks from outside, through the filter's input type check: the
// first byte picks the layout and subtype, the rest is the format block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mvdecfilt/decoder_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1)
    return 0;
  static mvdecfilt::CMpegVideoDecoder *Filter = [] {
    auto *F = new mvdecfilt::CMpegVideoDecoder(nullptr);
    F->NonDelegatingAddRef();
    return F;
  }();
  CMediaType Type;
  Type.majortype = (Data[0] & 4) ? MEDIATYPE_Stream : MEDIATYPE_Video;
  Type.subtype = (Data[0] & 1) ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Payload;
  Type.formattype = (Data[0] & 2) ? FORMAT_MPEG2Video : FORMAT_MPEGVideo;
  if (Size > 1)
    Type.SetFormat(Data + 1, ULONG(Size - 1));
  if (Filter->CheckInputType(&Type) == S_OK) {
    // What the filter now offers must be well formed.
    CMediaType Out;
    for (int Position = 0; Position < 8; ++Position)
      Filter->GetMediaType(Position, &Out);
  }
  return 0;
}
