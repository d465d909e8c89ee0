// The input buffer's start-code count: a machine fed the appended bytes one
// at a time, which tracks how much of a 00 00 01 prefix they end in and, at
// the byte after a whole prefix, counts picture codes (00), sequence end
// codes (B7) and sequence headers (B3). Its state carries from one append to the next, so a code split
// between appends counts once.
//
// The plain machine looks at every byte that can matter; the SSE2 twin
// gives exactly its state and counts while looking only near zero bytes.
#pragma once

#include <cstdint>

namespace mvdec {

struct StartCodeScan {
  int State = 0;          // 0 nothing, 1 "00", 2 "00 00" (or more zeros), 3 "00 00 01"
  uint32_t Pictures = 0;  // picture codes, plus two for each sequence end code
  uint32_t Ends = 0;      // sequence end codes
  uint32_t Sequences = 0; // sequence headers
};

// The prefix state after byte B. A zero byte right after a whole prefix
// starts nothing: it is the code.
inline int nextStartCodeState(int State, uint8_t B) {
  static constexpr uint8_t kAfterZero[4] = {1, 2, 2, 0};
  return B == 0 ? kAfterZero[State] : (B == 1 && State == 2 ? 3 : 0);
}

// One byte through the machine.
inline void stepStartCodeScan(StartCodeScan &S, uint8_t B) {
  if (S.State == 3) {
    if (B == 0x00) {
      ++S.Pictures;
    } else if (B == 0xB7) {
      S.Pictures += 2;
      ++S.Ends;
    } else if (B == 0xB3) {
      ++S.Sequences;
    }
  }
  S.State = nextStartCodeState(S.State, B);
}

// Feeds the N bytes at P (P may be null when N is 0) to the machine.
void scanStartCodes(StartCodeScan &S, const uint8_t *P, uint32_t N);
void scanStartCodes_c(StartCodeScan &S, const uint8_t *P, uint32_t N);
#if defined(__x86_64__)
void scanStartCodes_sse2(StartCodeScan &S, const uint8_t *P, uint32_t N);
#endif

}  // namespace mvdec
