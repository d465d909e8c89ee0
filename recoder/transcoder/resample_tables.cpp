#include "recoder/transcoder/resample_tables.h"

#include <cmath>

namespace {

const RatePair kPairs[] = {
    {8000, 32000, 1, 4},     {11025, 44100, 1, 4},   {12000, 48000, 1, 4},  {16000, 32000, 1, 2},
    {22050, 44100, 1, 2},    {24000, 48000, 1, 2},   {32000, 44100, 320, 441}, {32000, 48000, 2, 3},
    {44100, 32000, 441, 320}, {44100, 48000, 147, 160}, {48000, 32000, 3, 2}, {48000, 44100, 160, 147},
};

// The 1:2 table is fixed: its two rows are mirror images.
const int16_t kHalfRow[8] = {-362, 1285, -3190, 9459, 29424, -5015, 1884, -716};

}  // namespace

const RatePair *findRatePair(int32_t Source, int32_t Target) {
  for (const RatePair &P : kPairs)
    if (P.nSource == Source && P.nTarget == Target)
      return &P;
  return nullptr;
}

std::vector<int16_t> buildFilterTable(const RatePair &Pair) {
  std::vector<int16_t> Table(static_cast<size_t>(Pair.Q) * 8);
  if (Pair.P == 1 && Pair.Q == 2) {
    for (int T = 0; T < 8; ++T) {
      Table[T] = kHalfRow[T];
      Table[8 + T] = kHalfRow[7 - T];
    }
    return Table;
  }
  // Windowed sinc. The cut-off sits a little below the lower of the two
  // Nyquist frequencies (in units of the input's), so downsampling does not
  // fold the top octave back into the band.
  const double Pi = 3.14159265358979323846;
  const double Ratio = Pair.Q < Pair.P ? double(Pair.Q) / Pair.P : 1.0;
  const double Cutoff = 0.9 * Ratio;
  for (int I = 0; I < Pair.Q; ++I) {
    // Output i lies at input time P i / Q; its taps start at ceil(P i / Q).
    const long long Num = static_cast<long long>(Pair.P) * I;
    const long long Start = (Num + Pair.Q - 1) / Pair.Q;
    const double Fraction = double(Start) - double(Num) / Pair.Q;  // 0 <= f < 1
    double Taps[8], Sum = 0;
    for (int T = 0; T < 8; ++T) {
      const double X = T + Fraction - 4.0;  // distance from the output's time, 4 samples of delay
      const double Sinc = X == 0 ? 1.0 : std::sin(Pi * Cutoff * X) / (Pi * Cutoff * X);
      const double Window = std::abs(X) < 4.5 ? std::pow(std::cos(Pi * X / 9.0), 2) : 0.0;
      Taps[T] = Sinc * Window;
      Sum += Taps[T];
    }
    int Total = 0, Largest = 0;
    for (int T = 0; T < 8; ++T) {
      const int V = static_cast<int>(std::lround(Taps[T] / Sum * 32768.0));
      Table[static_cast<size_t>(I) * 8 + T] = static_cast<int16_t>(V);
      Total += V;
      if (std::abs(V) > std::abs(Table[static_cast<size_t>(I) * 8 + Largest]))
        Largest = T;
    }
    // Unity gain exactly: the rounding remainder goes to the largest tap.
    Table[static_cast<size_t>(I) * 8 + Largest] = static_cast<int16_t>(Table[static_cast<size_t>(I) * 8 + Largest] + 32768 - Total);
  }
  return Table;
}
