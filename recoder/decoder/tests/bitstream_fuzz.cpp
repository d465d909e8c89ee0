// libFuzzer entry point for the input buffer with a decoder bound to it, as
// a streaming caller drives them: the input is a script of appends (counted
// and raw), compactions, discontinuities and decoding steps, each taking
// its operands from the bytes that follow. The buffer's invariants are
// checked after every step; the sanitizers check the memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "recoder/decoder/bitstream.h"
#include "recoder/decoder/mpeg3dec.h"
#include "recoder/decoder/start_code_scan.h"

namespace {

struct Script {
  const uint8_t *P;
  size_t Left;
  uint8_t byte() {
    if (!Left)
      return 0;
    --Left;
    return *P++;
  }
  // Up to N bytes of payload, at most what is left.
  size_t take(size_t N, const uint8_t *&Bytes) {
    N = N < Left ? N : Left;
    Bytes = P;
    P += N;
    Left -= N;
    return N;
  }
};

void check(bool Ok) {
  if (!Ok)
    std::abort();
}

void checkInvariants(const mvdec::Bitstream &B) {
  check(B.used() <= B.capacity());
  check(B.read() >= B.begin() && B.read() <= B.end());
  check(B.pendingPictures() <= B.totalPictures());
  check(B.bitOffset() >= 0 && B.bitOffset() < 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  Script S{Data, Size};
  mvdec::Bitstream B;
  const uint32_t Capacity = 64 + 64 * uint32_t(S.byte());
  if (B.allocate(Capacity) != Capacity)
    return 0;
  DecoderInstance *D = nullptr;
  if (Mpeg3DecInit(&D, B.readCursor(), B.endCursor(), B.bitCursor()) != 0)
    return 0;
  B.appendCounted(nullptr, 0);
  // The counts the byte-wise machine gives for every byte appended counted.
  mvdec::StartCodeScan Shadow;
  DecodeFrameDesc Desc{};
  Desc.decodeMask = 7;
  for (int Step = 0; Step < 256 && S.Left; ++Step) {
    const uint8_t Op = S.byte();
    const uint8_t *Bytes = nullptr;
    switch (Op % 6) {
    case 0:
    case 1: {
      // Short appends split codes; long ones fill the buffer.
      const size_t N = S.take(size_t(S.byte()) * (Op % 6 == 0 ? 1 : 16), Bytes);
      const uint32_t Before = B.used();
      const uint32_t Taken = B.appendCounted(Bytes, uint32_t(N));
      check(Taken <= N && B.used() == Before + Taken);
      for (uint32_t I = 0; I < Taken; ++I)
        mvdec::stepStartCodeScan(Shadow, Bytes[I]);
      check(B.scanState() == Shadow.State && B.totalPictures() == Shadow.Pictures &&
            B.sequenceEnds() == Shadow.Ends);
      if (B.capacity() - B.used() >= mvdec::Bitstream::kPadBytes)
        check(B.end()[6] == 1 && B.end()[7] == 0xB4 && B.end()[14] == 1 && B.end()[15] == 0xB4);
      break;
    }
    case 2: {
      const size_t N = S.take(S.byte(), Bytes);
      check(B.appendRaw(Bytes, uint32_t(N)) <= N);
      break;
    }
    case 3: {
      const uint32_t Unread = B.unread();
      B.compact();
      check(B.read() == B.begin() && B.unread() == Unread);
      break;
    }
    case 4:
      B.reset();
      Shadow = mvdec::StartCodeScan();
      B.appendCounted(nullptr, 0);
      Mpeg3DecDiscon(D);
      break;
    default:
      Desc.decodeMask = 1 + (Op >> 3) % 7;
      B.takePicture();
      Mpeg3DecAFrame(D, &Desc);
      break;
    }
    checkInvariants(B);
  }
  Mpeg3DecExit(D);
  return 0;
}
