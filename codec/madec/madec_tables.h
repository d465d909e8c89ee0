// Tables of the Layer I/II decoder core. The compact tables are typed in from
// ISO/IEC 11172-3; the fixed-point tables derived from them are built once.
#pragma once

#include <cstdint>

#include "codec/madec/madec_core.h"

namespace madec {

// Bit rates in kbit/s by layer (0 = Layer I, 1 = Layer II) and 4-bit index
// (Table 3-B.1 of the header definition; index 0 is free format, 15 forbidden).
extern const uint16_t kBitrateKbps[2][16];
// Sampling frequencies in Hz by the 2-bit index (3 is reserved).
extern const uint32_t kSampleRateHz[4];

// Quantisation classes of Layer II (Table 3-B.4): levels, bits per code (the
// group's width for grouped classes) and whether three samples share one code.
struct QuantClass {
  uint32_t nLevels;
  uint8_t nCodeBits;
  uint8_t bGrouped;
  uint8_t nValueBits;  // ceil(log2(levels)): width one sample is left-justified from
};
extern const QuantClass kQuantClass[17];
// D of Table 3-B.4 times 2^15.
extern const int32_t kQuantOffsetQ15[17];

// The four Layer II allocation tables (3-B.2a to 3-B.2d): coded subbands and,
// per subband, the allocation width and the class of each allocation value.
struct CompactAllocTable {
  uint8_t nSubbands;
  uint8_t nAllocBits[32];
  const int8_t *pClasses[32];  // 2^bits - 1 classes for allocation 1.., -1 unused
};
extern const CompactAllocTable kAllocTables[4];

// Chooses the Layer II allocation table (0 = a, 1 = b, 2 = c, 3 = d) from the
// total bit rate, channel count and frequency index.
int chooseAllocTable(uint32_t BitrateKbps, int Channels, int FrequencyIndex);
void expandAllocTable(int Index, Layer2AllocTable &Out);

struct FixedTables {
  // Layer I: T1[b][k], b = allocation 1..14, k = scale-factor index.
  int32_t Layer1[15][64];
  // Layer II: T2[q][k] for the 17 classes.
  int32_t Layer2[17][64];
  // Matrixing: round(-2^30 cos(r (2j + 1) pi / 64)), r = 0..31, j = 0..15.
  int32_t Matrix[32][16];
  // Synthesis window D[i] x 65536 (exact), in the standard's order.
  int32_t Window[512];
};
// Built on first use, shared by every decoder state.
const FixedTables &fixedTables();

// First scale-factor index whose requantisation factor is held at 2^21
// rather than 2^14, so that small scale factors keep their precision.
constexpr int kLayer1FineFrom = 20;
constexpr int kLayer2FineFrom = 21;

}  // namespace madec
