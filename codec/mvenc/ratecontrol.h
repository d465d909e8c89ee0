// Rate-control state: bit budget planning over the GOPs ahead, per-picture
// targets, the per-macroblock virtual-buffer controller and the VBV model.
// Everything fractional is an IEEE double; conversions truncate toward zero.
#pragma once

#include <cstdint>
#include <vector>

namespace mvenc {

struct RateControl {
  // VBV model
  int64_t F = 0;        // fullness just before the current picture is removed
  int64_t Fmax = 0;
  int64_t Bpp = 0;      // bits per picture
  double BppD = 0;
  int64_t Rem = 0;      // divisor * bit rate - dividend * Bpp
  int64_t Dividend = 0, Divisor = 0;
  double ExactRate = 0;
  int64_t U = 0;        // upper level
  int64_t Lmin = 256;
  int64_t H = 160;
  int64_t MinBits = 0;
  int64_t Half = 0;
  int64_t Carry = 0;
  int32_t Class = 1;
  double KI = 0, KP = 0, ReserveFrac = 0, Spread = 0, S = 0, Rr = 0;
  double CI = 2000, CP = 900, CB = 800;
  int64_t AvgI = 0, AvgP = 0, AvgB = 0;
  double VI = 0, VP = 0, VB = 0;
  bool DropPHistory = false;

  // plan
  int64_t X = 0, Pn = 0, O = 0;
  int32_t GopRc = 0;
  int32_t SeenLast = 0;  // a further value kept by the GOP set-up

  // picture counters
  int32_t MbIntra = 0, MbNonIntra = 0;
  int64_t BitsIntra = 0, BitsNonIntra = 0;
  int64_t WCountIntra = 0, WCountNonIntra = 0;
  int64_t ExcessIntra = 0, ExcessNonIntra = 0;
  int64_t HeaderBits = 0;
  bool LastMbIntra = true;
  bool Emergency = false;
  int64_t T = 0, TI = 0, TN = 0;
  int64_t Wtot = 0, WN = 0, AvgW = 0, AvgN = 0;
  const int32_t *IntraWeights = nullptr;
  const int32_t *InterWeights = nullptr;

  int32_t Underflows = 0;
  int64_t FracCount = 0, FracGiven = 0, Extra = 0;
  int64_t PictureBits = 0;  // the picture bit total

  // Planning work arrays, one entry per picture of a GOP (allocated with the
  // work areas, never per picture).
  std::vector<int64_t> Level, Target, Minimum;
  std::vector<uint8_t> Repeat;
};

}  // namespace mvenc
