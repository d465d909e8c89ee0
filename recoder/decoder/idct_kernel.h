// The one-dimensional transform of the inverse DCT, written once over a
// lane type so that the plain and the SIMD twin share the very same formula.
// Ops supplies add and sub (saturating to 16 bits), mulHigh (high half of the
// signed 16 x 16 product) and shl1 (wrapping 16-bit shift by one).
#pragma once

#include <cstdint>

namespace mvdec {

// Multipliers are 65536 times the fractional part of a rotation constant;
// the integer part is added (or twice the operand subtracted) separately:
//   0.541196100 = 1 - 30068/65536      0.765366865 = 1 - 15377/65536
//  -1.847759065 = 9977/65536 - 2       1.175875602 = 1 + 11526/65536
//  -1.961570560 = 2519/65536 - 2      -0.390180644 = -25571/65536
//  -0.899976223 = 6555/65536 - 1       0.298631336 = 19571/65536
//   1.501321110 = 2 - 32681/65536      0.509795579 = 1 - 32126/65536
//  -1.562915447 = 28645/65536 - 2
// (0.509795579 = 2.053119869 - 2.562915447 = 3.072711026 - 2.562915447.)
template <class Ops>
inline void idct1d(const typename Ops::V X[8], typename Ops::V Y[8]) {
  using V = typename Ops::V;
  // Even part.
  V S = Ops::add(X[2], X[6]);
  V Z1 = Ops::add(S, Ops::mulHigh(S, -30068));
  V T2 = Ops::add(Ops::add(X[2], Ops::mulHigh(X[2], -15377)), Z1);
  V T3 = Ops::add(Ops::sub(Ops::mulHigh(X[6], 9977), Ops::shl1(X[6])), Z1);
  V A0 = Ops::add(X[0], X[4]);
  V A1 = Ops::sub(X[0], X[4]);
  V E0 = Ops::add(A0, T2);
  V E3 = Ops::sub(A0, T2);
  V E1 = Ops::add(A1, T3);
  V E2 = Ops::sub(A1, T3);
  // Odd part.
  V P = Ops::add(X[5], X[1]);
  V Q = Ops::add(X[3], X[7]);
  V R = Ops::add(X[7], X[1]);
  V PQ = Ops::add(P, Q);
  V Z5 = Ops::add(Ops::mulHigh(PQ, 11526), PQ);
  V ZQ = Ops::sub(Ops::mulHigh(Q, 2519), Ops::shl1(Q));
  V ZP = Ops::mulHigh(P, -25571);
  V ZR = Ops::sub(Ops::mulHigh(R, 6555), R);
  V ZQ5 = Ops::add(ZQ, Z5);
  V ZP5 = Ops::add(ZP, Z5);
  V B0 = Ops::add(Ops::add(Ops::mulHigh(X[7], 19571), ZQ5), ZR);
  V B1 = Ops::add(Ops::sub(Ops::sub(Ops::mulHigh(X[3], 28645), Ops::shl1(X[3])),
                           Ops::add(Ops::add(X[5], Ops::mulHigh(X[5], -32126)), X[3])),
                  ZP5);
  V B2 = Ops::add(Ops::sub(Ops::sub(Ops::add(X[3], Ops::mulHigh(X[3], -32126)),
                                    Ops::sub(Ops::shl1(X[5]), Ops::mulHigh(X[5], 28645))),
                           X[5]),
                  ZQ5);
  V B3 = Ops::add(Ops::add(Ops::add(Ops::shl1(X[1]), Ops::mulHigh(X[1], -32681)), ZP5), ZR);
  Y[0] = Ops::add(E0, B3);
  Y[7] = Ops::sub(E0, B3);
  Y[1] = Ops::add(E1, B2);
  Y[6] = Ops::sub(E1, B2);
  Y[2] = Ops::add(E2, B1);
  Y[5] = Ops::sub(E2, B1);
  Y[3] = Ops::add(E3, B0);
  Y[4] = Ops::sub(E3, B0);
}

}  // namespace mvdec
