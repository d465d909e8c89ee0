/*
 * Couples a byte buffer with one decoder instance, which is given the buffer's cursors when it is
 * created. append adds payload and updates the picture count and the last four bytes; decode
 * lowers the count and runs one decoder step.
 */
#include "recoder/decoder/decoder_wrapper.h"

#include <limits>
#include <new>

std::unique_ptr<DecoderWrapper> DecoderWrapper::open(size_t Capacity) {
  // Leaves space for the pad, so the 32-bit sum below cannot wrap.
  if (Capacity > std::numeric_limits<uint32_t>::max() - mvdec::Bitstream::kPadBytes)
    return nullptr;
  std::unique_ptr<DecoderWrapper> W(new (std::nothrow) DecoderWrapper);
  if (!W || !W->Buffer.allocate(uint32_t(Capacity) + mvdec::Bitstream::kPadBytes))
    return nullptr;
  W->reset();
  mvdec::Bitstream &B = W->Buffer;
  if (Mpeg3DecInit(&W->Decoder, B.readCursor(), B.endCursor(), B.bitCursor()) != MPEG3DEC_OK || !W->Decoder)
    return nullptr;
  return W;
}

DecoderWrapper::~DecoderWrapper() {
  if (Decoder)
    Mpeg3DecExit(Decoder);
}

void DecoderWrapper::reset() {
  Buffer.reset();
  // An empty buffer still carries the pad, so the decoder stops at once.
  static const uint8_t kNothing = 0;
  Buffer.appendCounted(&kNothing, 0);
  LastBytes = 0xFFFFFFFF;
  Held = 0;
}

bool DecoderWrapper::append(const uint8_t *Bytes, size_t N) {
  if (N > room())
    compact();
  if (N > room())
    return false;
  // Each picture start code counts one, each sequence end code one (the
  // buffer counts those two).
  const uint32_t Total = Buffer.totalPictures(), Ends = Buffer.sequenceEnds();
  Buffer.appendCounted(Bytes, uint32_t(N));
  const uint32_t NewEnds = Buffer.sequenceEnds() - Ends;
  // An end code raises the buffer's total by two, so one is taken back: two picture codes and an
  // end code add 4 - 1 = 3.
  Held += int32_t(Buffer.totalPictures() - Total - NewEnds);
  // Short input shifts in behind older bytes, so an end code split as 0 0 1 and B7 still gives
  // 0x1B7.
  for (size_t I = N > 4 ? N - 4 : 0; I < N; ++I)
    LastBytes = (LastBytes << 8) | Bytes[I];
  return true;
}

bool DecoderWrapper::endStream() {
  static const uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};
  return LastBytes == 0x1B7 || append(kSequenceEnd, sizeof kSequenceEnd);
}

int32_t DecoderWrapper::decode(DecodeFrameDesc &Desc) {
  if (Held > 0)
    --Held;
  Buffer.takePicture();
  if (!Decoder)
    return MPEG3DEC_STOP;
  return Mpeg3DecAFrame(Decoder, &Desc);
}

void DecoderWrapper::discontinuity() {
  if (Decoder)
    Mpeg3DecDiscon(Decoder);
}
