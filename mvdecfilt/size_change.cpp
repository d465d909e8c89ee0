// A stream that changes its picture size: a new sequence header of another
// size before a group or a picture. The output buffers are made for the
// negotiated size, and the core converts nothing of another size into them,
// so before such a picture is decoded the output is renegotiated: the same
// format at the new size, if the downstream pin takes it and its allocator
// can give buffers that large. The first sample delivered at the new size
// carries the new type. When the downstream refuses, the pictures of that
// size are decoded (the references stay whole) but not shown, until the
// stream comes back to a size the output has.
#include <algorithm>
#include <cstdlib>

#include "mvdecfilt/decoder_filter.h"

namespace mvdecfilt {
namespace {

// The next start code's position in [P, End), or null.
const uint8_t *nextStartCode(const uint8_t *P, const uint8_t *End) {
  for (; P + 3 < End; ++P)
    if (P[0] == 0 && P[1] == 0 && P[2] == 1)
      return P;
  return nullptr;
}

}  // namespace

bool sequenceSizeBeforePicture(const uint8_t *P, const uint8_t *End, int32_t &W, int32_t &H) {
  bool Found = false;
  for (P = nextStartCode(P, End); P; P = nextStartCode(P + 4, End)) {
    if (P[3] == 0x00)
      break;
    if (P[3] != 0xB3 || P + 7 > End)
      continue;
    // Only a header that really starts a sequence: one followed by a group
    // of pictures, or an MPEG-2 header (with its sequence extension)
    // followed by a picture. Anything else, slices above all, is damage or
    // data that looks like a header, and the output is not changed for it.
    bool Extended = false;
    const uint8_t *Next = nextStartCode(P + 4, End);
    while (Next && (Next[3] == 0xB5 || Next[3] == 0xB2)) {
      Extended = Extended || (Next[3] == 0xB5 && Next + 4 < End && Next[4] >> 4 == 1);
      Next = nextStartCode(Next + 4, End);
    }
    if (!Next || !(Next[3] == 0xB8 || (Extended && Next[3] == 0x00)))
      continue;
    W = int32_t(P[4]) << 4 | P[5] >> 4;
    H = int32_t(P[5] & 15) << 8 | P[6];
    Found = true;
  }
  return Found && W > 0 && H > 0;
}

void CMpegVideoDecoder::followStreamSize() {
  int32_t W = 0, H = 0;
  mvdec::Bitstream &Buffer = Core.buffer();
  if (!sequenceSizeBeforePicture(Buffer.read(), Buffer.end(), W, H))
    return;
  if ((W == Width && H == Height) || (W == RefusedWidth && H == RefusedHeight))
    return;
  if (!renegotiate(W, H)) {
    // Asked once per size: a refusal stands until the stream changes again.
    RefusedWidth = W;
    RefusedHeight = H;
    return;
  }
  RefusedWidth = RefusedHeight = 0;
}

bool CMpegVideoDecoder::renegotiate(LONG W, LONG H) {
  IPin *Downstream = m_pOutput->GetConnected();
  IMemAllocator *Allocator = OutputAllocator();
  if (!Downstream || !Allocator)
    return false;
  // The format in use, at the new size, the same way up.
  const CMediaType &Current = m_pOutput->CurrentMediaType();
  const BITMAPINFOHEADER *Now = bitmapOf(Current);
  if (!Now)
    return false;
  const PictureFormat Picture{W, H, Sequence.FramePeriod, GreyScale};
  CMediaType Type;
  bool Offered = false;
  for (int Position = 0; !Offered && offeredOutputType(Position, Current, Picture, &Type) == S_OK; ++Position)
    Offered = Type.subtype == Current.subtype;
  if (!Offered)
    return false;
  auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type.pbFormat);
  Info->rcSource = Info->rcTarget = RECT{0, 0, W, H};
  if (Now->biHeight < 0)
    Info->bmiHeader.biHeight = -Info->bmiHeader.biHeight;
  if (checkOutputType(Type, Picture) != S_OK || Downstream->QueryAccept(&Type) != S_OK)
    return false;

  // Buffers for the new size: the allocator's own when they are large
  // enough, else new ones (which needs every sample back).
  const LONG Needed = std::max<LONG>(LONG(Type.GetSampleSize()), outputPitchOf(Type) * H);
  ALLOCATOR_PROPERTIES Have{};
  if (FAILED(Allocator->GetProperties(&Have)))
    return false;
  if (Have.cbBuffer < Needed) {
    ALLOCATOR_PROPERTIES Want = Have, Got{};
    Want.cbBuffer = Needed;
    Allocator->Decommit();
    const bool Resized = SUCCEEDED(Allocator->SetProperties(&Want, &Got)) && Got.cbBuffer >= Needed;
    Allocator->Commit();
    if (!Resized)
      return false;
  }
  m_pOutput->SetMediaType(&Type);
  Width = W;
  Height = H;
  PendingType = std::make_unique<CMediaType>(Type);
  return true;
}

}  // namespace mvdecfilt
