/*
 * Holds the compact Layer I/II tables and derives from them the forms the decoder reads. On the
 * allocation path, chooseAllocTable turns bit rate, channels and frequency index into a table
 * index, and expandAllocTable unpacks that table, joining each allocation value to its class's
 * code width, grouping and shift. On the arithmetic path, fixedTables fills the requantisation
 * factors, matrixing coefficients and window once and hands every caller the same object. Both
 * paths index kQuantClass by class number, so its row order must agree with the class lists and
 * kQuantOffsetQ15.
 */
#include "codec/madec/madec_tables.h"

#include <cmath>
#include <mutex>

namespace madec {

const uint16_t kBitrateKbps[2][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
};
// The reserved index holds 0, so it has to be rejected before anything divides by the rate.
const uint32_t kSampleRateHz[4] = {44100, 48000, 32000, 0};

// Grouping saves bits where the level count is far from a power of two: three 3-level samples have
// 27 combinations and fit one 5-bit code instead of three 2-bit ones.
const QuantClass kQuantClass[17] = {
    {3, 5, 1, 2},       {5, 7, 1, 3},       {7, 3, 0, 3},       {9, 10, 1, 4},      {15, 4, 0, 4},
    {31, 5, 0, 5},      {63, 6, 0, 6},      {127, 7, 0, 7},     {255, 8, 0, 8},     {511, 9, 0, 9},
    {1023, 10, 0, 10},  {2047, 11, 0, 11},  {4095, 12, 0, 12},  {8191, 13, 0, 13},  {16383, 14, 0, 14},
    {32767, 15, 0, 15}, {65535, 16, 0, 16},
};
// Parallel to kQuantClass. Ungrouped classes follow 2^(16 - nCodeBits), so 7 levels in 3 bits give
// 8192; the grouped classes all hold 16384, that is 0.5.
const int32_t kQuantOffsetQ15[17] = {16384, 16384, 8192, 16384, 4096, 2048, 1024, 512, 256,
                                     128,   64,    32,   16,    8,    4,    2,    1};

namespace {
// Class of each allocation value (1..) of the subband groups of Tables 3-B.2a-d.
const int8_t kClassesLowAB[15] = {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// The last entry jumps from class 13 to 16, so allocation 15 means 16-bit samples.
const int8_t kClassesMidAB[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16};
const int8_t kClassesHighAB[7] = {0, 1, 2, 3, 4, 5, 16};
const int8_t kClassesTopAB[3] = {0, 1, 16};
// Class 2 is absent here, so allocation 3 selects class 3, the 9-level grouped one.
const int8_t kClassesLowCD[15] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const int8_t kClassesHighCD[7] = {0, 1, 3, 4, 5, 6, 7};

// Zero-initialising T leaves subbands from the count upwards with width 0 and a null class list.
// Each width must match its list's length, 2^width - 1, because expandAllocTable reads that many
// entries.
constexpr CompactAllocTable makeAB(uint8_t Subbands) {
  CompactAllocTable T{};
  T.nSubbands = Subbands;
  for (int Sb = 0; Sb < Subbands; ++Sb) {
    if (Sb < 3) {
      T.nAllocBits[Sb] = 4;
      T.pClasses[Sb] = kClassesLowAB;
    } else if (Sb < 11) {
      T.nAllocBits[Sb] = 4;
      T.pClasses[Sb] = kClassesMidAB;
    } else if (Sb < 23) {
      T.nAllocBits[Sb] = 3;
      T.pClasses[Sb] = kClassesHighAB;
    } else {
      T.nAllocBits[Sb] = 2;
      T.pClasses[Sb] = kClassesTopAB;
    }
  }
  return T;
}
constexpr CompactAllocTable makeCD(uint8_t Subbands) {
  CompactAllocTable T{};
  T.nSubbands = Subbands;
  for (int Sb = 0; Sb < Subbands; ++Sb) {
    T.nAllocBits[Sb] = Sb < 2 ? 4 : 3;
    T.pClasses[Sb] = Sb < 2 ? kClassesLowCD : kClassesHighCD;
  }
  return T;
}

// ISO/IEC 11172-3 Table 3-B.3, the synthesis window D[i], times 65536: every
// coefficient of the standard is a whole multiple of 2^-16.
const int32_t kWindowQ16[512] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038, 74992, 74856, 74630, 74313, 73908, 73415, 72835, 72169, 71420, 70590, 69679, 68692, 67629, 66494, 65290,
    64019, 62684, 61289, 59838, 58333, 56778, 55178, 53534, 51853, 50137, 48390, 46617, 44821, 43006, 41176, 39336,
    37489, 35640, 33791, 31947, 30112, 28289, 26482, 24694, 22929, 21189, 19478, 17799, 16155, 14548, 12980, 11455,
    9975, 8540, 7154, 5818, 4533, 3300, 2122, 998, -70, -1082, -2037, -2935, -3776, -4561, -5288, -5959,
    6574, 7134, 7640, 8092, 8492, 8840, 9139, 9389, 9592, 9750, 9863, 9935, 9966, 9959, 9916, 9838,
    9727, 9585, 9416, 9219, 8998, 8755, 8491, 8209, 7910, 7597, 7271, 6935, 6589, 6237, 5879, 5517,
    5153, 4788, 4425, 4063, 3705, 3351, 3004, 2663, 2330, 2006, 1692, 1388, 1095, 814, 545, 288,
    45, -185, -402, -605, -794, -970, -1131, -1280, -1414, -1535, -1644, -1739, -1822, -1893, -1952, -2000,
    2037, 2063, 2080, 2087, 2085, 2075, 2057, 2032, 2001, 1962, 1919, 1870, 1817, 1759, 1698, 1634,
    1567, 1498, 1428, 1356, 1283, 1210, 1137, 1064, 991, 919, 848, 779, 711, 645, 581, 519,
    459, 401, 347, 294, 244, 197, 153, 111, 72, 36, 2, -29, -57, -83, -106, -127,
    -146, -163, -177, -189, -200, -208, -215, -221, -224, -227, -228, -228, -227, -225, -222, -218,
    213, 208, 202, 196, 190, 183, 176, 169, 161, 154, 147, 139, 132, 125, 117, 111,
    104, 97, 91, 85, 79, 73, 68, 63, 58, 53, 49, 45, 41, 38, 35, 31,
    29, 26, 24, 21, 19, 17, 16, 14, 13, 11, 10, 9, 8, 7, 7, 6,
    5, 5, 4, 4, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1,
};
}  // namespace

// The order is the contract with chooseAllocTable, whose result indexes this array.
const CompactAllocTable kAllocTables[4] = {makeAB(27), makeAB(30), makeCD(8), makeCD(12)};

// Channels must not be 0, since it divides. For example, 192 kbit/s stereo is 96 per channel:
// table 1 at 44.1 kHz, but table 0 at 48 kHz.
int chooseAllocTable(uint32_t BitrateKbps, int Channels, int FrequencyIndex) {
  const uint32_t PerChannel = BitrateKbps / static_cast<uint32_t>(Channels);
  // This test has to come first: 64 kbit/s stereo at 48 kHz must get table 2, and the frequency
  // test below would give it table 0.
  if (PerChannel <= 48)
    return FrequencyIndex == 2 ? 3 : 2;
  if (PerChannel <= 80 || FrequencyIndex == 1)
    return 0;
  return 1;
}

// Index is not range-checked and must be 0 to 3.
void expandAllocTable(int Index, Layer2AllocTable &Out) {
  const CompactAllocTable &T = kAllocTables[Index];
  // Resetting first removes what an earlier expansion left, because the loops write neither
  // allocation 0 nor the subbands past nSubbands.
  Out = Layer2AllocTable{};
  for (int Sb = 0; Sb < T.nSubbands; ++Sb) {
    Out.nAllocBits[Sb] = T.nAllocBits[Sb];
    const int Values = (1 << T.nAllocBits[Sb]) - 1;
    for (int A = 1; A <= Values; ++A) {
      const QuantClass &Q = kQuantClass[T.pClasses[Sb][A - 1]];
      Layer2AllocEntry &E = Out.Entry[Sb][A];
      E.nQuantClass = static_cast<uint8_t>(T.pClasses[Sb][A - 1]);
      E.nCodeBits = Q.nCodeBits;
      E.bGrouped = Q.bGrouped;
      // The shift puts a sample's top bit at bit 31. It uses the width of one sample, not of the
      // group: 9 levels give 32 - 4 = 28 although the code has 10 bits.
      E.nJustifyShift = static_cast<uint8_t>(32 - Q.nValueBits);
    }
  }
}

namespace {
// Scale factor k of the standard: 2.0 x 2^(-k/3).
double scaleFactor(int K) { return 2.0 * std::pow(2.0, -K / 3.0); }

void buildFixedTables(FixedTables &T) {
  for (int B = 1; B <= 14; ++B) {
    // Allocation B means B + 1 bits per sample. For B = 1 there are 4 steps, C is 4/3, and the
    // first factor is 4/3 x 2 x 16384, rounded to 43691.
    const double Steps = std::ldexp(1.0, B + 1);
    const double C = Steps / (Steps - 1.0);
    for (int K = 0; K < 63; ++K)
      T.Layer1[B][K] = static_cast<int32_t>(
          std::lround(C * scaleFactor(K) * (K < kLayer1FineFrom ? 16384.0 : 2097152.0)));
    T.Layer1[B][63] = 0;
  }
  for (int Q = 0; Q < 17; ++Q) {
    // C of Table 3-B.4: the next power of two over the level count.
    const double C = std::ldexp(1.0, kQuantClass[Q].nValueBits) / kQuantClass[Q].nLevels;
    // A user of a factor must undo 14 or 21 bits depending on K. With these switch points every
    // factor stays below 2^16: the largest, for 9 levels, is 58254 at K = 0 and again at K = 21,
    // while the fine scale at K = 20 would give about 73396.
    for (int K = 0; K < 63; ++K)
      T.Layer2[Q][K] = static_cast<int32_t>(
          std::lround(C * scaleFactor(K) * (K < kLayer2FineFrom ? 16384.0 : 2097152.0)));
    T.Layer2[Q][63] = 0;
  }
  const double Pi = 3.14159265358979323846;
  for (int R = 0; R < 32; ++R)
    for (int J = 0; J < 16; ++J)  // lround rounds half away from zero
      T.Matrix[R][J] = static_cast<int32_t>(std::lround(-1073741824.0 * std::cos(R * (2 * J + 1) * Pi / 64.0)));
  for (int I = 0; I < 512; ++I)
    T.Window[I] = kWindowQ16[I];
}
}  // namespace

const FixedTables &fixedTables() {
  static FixedTables Tables;
  static std::once_flag Once;
  // Concurrent first callers wait here until the fill is complete, so none sees half-built tables.
  // Static storage starts as zeros, which is why the unwritten Layer1 row 0 reads as 0.
  std::call_once(Once, [] { buildFixedTables(Tables); });
  return Tables;
}

}  // namespace madec
