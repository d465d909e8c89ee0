#include "codec/psmux/resample_tables.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <vector>

namespace psmux {

// Fixed rows: the ratios whose filters are short enough to keep as numbers.
// T3:2 at delay 3.5 (its phase 1 sits half an input sample earlier); T2 phase 0
// at delay 3.75, phase 1 its mirror; T4 phase 0 at 3.875, phase 1 its mirror.
static const int16_t Fixed3To2[2][8] = {
    {-833, -829, 4894, 13152, 13152, 4894, -829, -833},
    {-1261, 1065, 9290, 14580, 9290, 1065, -1261, 0},
};
static const int16_t FixedT2Phase0[8] = {-362, 1285, -3190, 9459, 29424, -5015, 1884, -716};
static const int16_t FixedT4Phase0[8] = {-48, 427, -1368, 4187, 31826, -2933, 938, -261};

namespace {

struct Built {
  std::array<std::vector<int16_t>, size_t(ResampleTable::Count)> Taps;
};

// One phase of a windowed-sinc low-pass: taps k = 0..7 sample the impulse
// response centred at Centre (in input samples), cut-off Cutoff in cycles per
// input sample, Blackman window 9 samples wide; rounded to Q15 with the
// rounding error put on the largest tap so the phase sums to 32768.
void designPhase(double Centre, double Cutoff, int16_t *Out) {
  double H[8], Sum = 0;
  for (int K = 0; K < 8; ++K) {
    const double T = K - Centre;
    const double X = 2 * Cutoff * T;
    const double Sinc = std::fabs(X) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * X) / (std::numbers::pi * X);
    const double W = std::fabs(T) >= 4.5 ? 0.0 : 0.42 + 0.5 * std::cos(std::numbers::pi * T / 4.5) + 0.08 * std::cos(2 * std::numbers::pi * T / 4.5);
    H[K] = Sinc * W;
    Sum += H[K];
  }
  int Total = 0, Largest = 0;
  for (int K = 0; K < 8; ++K) {
    Out[K] = int16_t(std::lround(H[K] / Sum * 32768.0));
    Total += Out[K];
    if (std::abs(Out[K]) > std::abs(Out[Largest]))
      Largest = K;
  }
  Out[Largest] = int16_t(Out[Largest] + (32768 - Total));
}

// E inputs to C outputs: output i lies E i / C input samples into the cycle,
// read from position ceil(E i / C), so its centre is Delay + (E i / C - ceil).
std::vector<int16_t> designRatio(uint32_t E, uint32_t C, double Delay) {
  std::vector<int16_t> Taps(size_t(C) * 8);
  const double Cutoff = 0.45 * std::min(1.0, double(C) / double(E));
  for (uint32_t I = 0; I < C; ++I) {
    const double Fraction = double(E * I) / C - double((E * I + C - 1) / C);
    designPhase(Delay + Fraction, Cutoff, &Taps[size_t(I) * 8]);
  }
  return Taps;
}

std::vector<int16_t> withMirror(const int16_t *Phase0, const int16_t *Phase2) {
  std::vector<int16_t> Taps;
  for (const int16_t *P : {Phase0, Phase2}) {
    if (!P)
      continue;
    Taps.insert(Taps.end(), P, P + 8);
    for (int K = 7; K >= 0; --K)
      Taps.push_back(P[K]);
  }
  return Taps;
}

const Built &built() {
  static Built B;
  static std::once_flag Once;
  std::call_once(Once, [] {
    B.Taps[size_t(ResampleTable::T3To2)].assign(&Fixed3To2[0][0], &Fixed3To2[0][0] + 16);
    B.Taps[size_t(ResampleTable::T441To320)] = designRatio(441, 320, 3.5);
    B.Taps[size_t(ResampleTable::T160To147)] = designRatio(160, 147, 3.5);
    B.Taps[size_t(ResampleTable::T320To441)] = designRatio(320, 441, 3.5);
    B.Taps[size_t(ResampleTable::T147To160)] = designRatio(147, 160, 3.5);
    B.Taps[size_t(ResampleTable::T2To3)] = designRatio(2, 3, 3.5);
    B.Taps[size_t(ResampleTable::T2)] = withMirror(FixedT2Phase0, nullptr);
    // T4: phase 0 fixed, phase 1 its mirror; phase 2 (centre 3.375) designed,
    // phase 3 its mirror (centre 3.625). Stored in phase order 0, 1, 2, 3.
    int16_t Phase2[8];
    designPhase(3.375, 0.45, Phase2);
    B.Taps[size_t(ResampleTable::T4)] = withMirror(FixedT4Phase0, Phase2);
  });
  return B;
}

} // namespace

PhaseTable resampleTable(ResampleTable Id) {
  const std::vector<int16_t> &T = built().Taps[size_t(Id)];
  return {T.data(), uint32_t(T.size() / 8)};
}

} // namespace psmux
