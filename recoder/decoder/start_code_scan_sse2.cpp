// SSE2 twin of the start-code count. In state 0 only two zero bytes in a
// row can begin a prefix, so the scan takes 64 bytes at a time into a mask
// of their zero bytes and runs the byte-wise machine only from the first
// of each such pair until it is back in state 0; other bytes are never
// looked at one by one.
// Every load lies inside the N bytes given.
#include "recoder/decoder/start_code_scan.h"

#include <emmintrin.h>

namespace mvdec {

namespace {
// Bit i set when P[i] is zero, for the 64 bytes at P.
inline uint64_t zeroMask64(const uint8_t *P) {
  const __m128i Zero = _mm_setzero_si128();
  const auto Mask = [&](int Offset) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i *>(P + Offset));
    return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(V, Zero))));
  };
  return Mask(0) | Mask(16) << 16 | Mask(32) << 32 | Mask(48) << 48;
}
}  // namespace

void scanStartCodes_sse2(StartCodeScan &S, const uint8_t *P, uint32_t N) {
  // Too short for one block: the plain machine is as quick.
  if (N < 64) {
    scanStartCodes_c(S, P, N);
    return;
  }
  StartCodeScan M = S;
  uint32_t I = 0;
  // A prefix begun in an earlier append finishes first.
  while (M.State != 0 && I < N)
    stepStartCodeScan(M, P[I++]);
  // Here the machine is in state 0 and every byte before I has been fed.
  while (I < N) {
    // The last block ends at N and may overlap bytes already fed; their
    // bits are dropped.
    const uint32_t Block = N - I >= 64 ? I : N - 64;
    // From state 0 a zero followed by a non-zero byte leaves the machine
    // in state 0 and counts nothing, so only the first of two zeros can
    // start a prefix; the block's last byte has its follower outside the
    // mask and is taken when zero.
    const uint64_t Zeros = zeroMask64(P + Block);
    uint64_t Starts = Zeros & (Zeros >> 1 | 1ull << 63) & (~0ull << (I - Block));
    while (Starts) {
      I = Block + uint32_t(__builtin_ctzll(Starts));
      do
        stepStartCodeScan(M, P[I++]);
      while (M.State != 0 && I < N);
      if (I - Block >= 64)
        break;  // the prefix ran past the block: the next one starts at I
      Starts &= ~0ull << (I - Block);
    }
    if (I < Block + 64)
      I = Block + 64;
  }
  S = M;
}

}  // namespace mvdec
