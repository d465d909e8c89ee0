#include "recoder/decoder/start_code_scan.h"

#include <cstring>

namespace mvdec {

// Eight bytes at a time while the machine rests in state 0 and the word
// holds no zero byte: no part of a prefix can start there.
void scanStartCodes_c(StartCodeScan &S, const uint8_t *P, uint32_t N) {
  uint32_t I = 0;
  while (I < N) {
    if (S.State == 0) {
      while (I + 8 <= N) {
        uint64_t W;
        std::memcpy(&W, P + I, 8);
        // A zero byte anywhere in W sets its high bit in this expression.
        if ((W - 0x0101010101010101ull) & ~W & 0x8080808080808080ull)
          break;
        I += 8;
      }
      if (I >= N)
        break;
    }
    stepStartCodeScan(S, P[I++]);
  }
}

void scanStartCodes(StartCodeScan &S, const uint8_t *P, uint32_t N) {
#if defined(__x86_64__)
  scanStartCodes_sse2(S, P, N);
#else
  scanStartCodes_c(S, P, N);
#endif
}

}  // namespace mvdec
