// The share of one tone in a stretch of sound (Goertzel), for the tests
// that listen to what a tape plays: 1 for a pure tone at Frequency, near 0
// for silence or other tones.
#pragma once

#include <cmath>
#include <vector>

namespace capgraph::test {

inline double toneShare(const std::vector<double> &Samples, double Frequency, double Rate) {
  const double W = 2 * M_PI * Frequency / Rate, Coefficient = 2 * std::cos(W);
  double S1 = 0, S2 = 0, Energy = 0;
  for (double X : Samples) {
    const double S0 = X + Coefficient * S1 - S2;
    S2 = S1;
    S1 = S0;
    Energy += X * X;
  }
  const double Power = S1 * S1 + S2 * S2 - Coefficient * S1 * S2;
  return Energy > 0 ? 2 * Power / (Energy * double(Samples.size())) : 0;
}

} // namespace capgraph::test
