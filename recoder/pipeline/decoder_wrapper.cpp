/*
 * Feeds an elementary stream to the decoder from one flat buffer in which guard bytes always
 * follow the data. The decoder receives the addresses of Current, End and BitOffset once, in
 * open(), and decode() then passes only the picture description. append() adds bytes, counts start
 * codes and renews the guard, calling compact() when space runs out.
 */
#include "recoder/pipeline/decoder_wrapper.h"

#include <cstring>
#include <new>

namespace {
// Two sequence error codes: the decoder stops on them, whatever precedes.
const uint8_t kGuard[DecoderWrapper::kGuardBytes] = {0, 0, 0, 0, 0, 0, 1, 0xB4, 0, 0, 0, 0, 0, 0, 1, 0xB4};
}  // namespace

// Returns null when memory or the decoder's setup fails; the destructor then exits a decoder that
// was already created.
std::unique_ptr<DecoderWrapper> DecoderWrapper::open(size_t Capacity) {
  std::unique_ptr<DecoderWrapper> W;
  try {
    W.reset(new DecoderWrapper(Capacity));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  if (Mpeg3DecInit(&W->Decoder, &W->Current, &W->End, &W->BitOffset) != MPEG3DEC_OK || !W->Decoder)
    return nullptr;
  return W;
}

DecoderWrapper::DecoderWrapper(size_t Capacity) : Buffer(Capacity + kGuardBytes) { reset(); }

DecoderWrapper::~DecoderWrapper() {
  if (Decoder)
    Mpeg3DecExit(Decoder);
}

void DecoderWrapper::writeGuard() { std::memcpy(const_cast<uint8_t *>(End) - kGuardBytes, kGuard, kGuardBytes); }

void DecoderWrapper::reset() {
  Current = Buffer.data();
  End = Buffer.data() + kGuardBytes;
  BitOffset = 0;
  // All ones, so that no zeros from before the reset can complete a start code.
  Scanner = 0xFFFFFFFF;
  Held = PictureStarts = 0;
  writeGuard();
}

void DecoderWrapper::compact() {
  const size_t Unread = unread();
  // A partly read byte stays: the bit offset still points into it. A cursor
  // in the guard bytes has read everything, bit offset included.
  if (Unread == 0)
    BitOffset = 0;
  std::memmove(Buffer.data(), Current, Unread);
  Current = Buffer.data();
  End = Buffer.data() + Unread + kGuardBytes;
  writeGuard();
}

// Returns false, with nothing added, if N bytes do not fit even after compacting.
bool DecoderWrapper::append(const uint8_t *Bytes, size_t N) {
  if (N > room())
    compact();
  if (N > room())
    return false;
  uint8_t *At = Buffer.data() + dataEnd();
  std::memcpy(At, Bytes, N);
  for (size_t I = 0; I < N; ++I) {
    // Scanner survives between calls, so a code split as 00 00 | 01 00 is still counted, once its
    // last byte arrives.
    Scanner = (Scanner << 8) | Bytes[I];
    if (Scanner == 0x100 || Scanner == 0x1B7) {
      ++Held;
      if (Scanner == 0x100)
        ++PictureStarts;
    }
  }
  End += N;
  writeGuard();
  return true;
}

bool DecoderWrapper::endStream() {
  static const uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};
  // A stream that already ends in a sequence end code gets no second one.
  return Scanner == 0x1B7 || append(kSequenceEnd, sizeof kSequenceEnd);
}

int32_t DecoderWrapper::decode(DecodeFrameDesc &Desc) {
  if (Held > 0)
    --Held;
  if (!Decoder)
    return MPEG3DEC_STOP;
  return Mpeg3DecAFrame(Decoder, &Desc);
}

void DecoderWrapper::discontinuity() {
  if (Decoder)
    Mpeg3DecDiscon(Decoder);
}
